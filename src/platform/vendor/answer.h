// How every vendor stand-in answers: from a thread of its own (in the browser, which
// has no threads, from the main thread when due), handed to the main thread through the
// main-thread queue of the engine that asked. An answer for an
// engine that is gone by then is dropped. Also the small things the stand-ins share:
// their answer words, the notice a person sees, and token masking.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/main_queue.h"

namespace uc::vendor {

// Where an answer goes: one engine's main-thread queue, held weakly.
using AnswerQueue = std::weak_ptr<MainThreadQueue>;
// The queue of the running engine; empty when none runs (answers are then dropped).
AnswerQueue currentAnswerQueue();

// Delivers answers later. Each answer waits on a thread of its own for its delay, and
// while held, then is posted to its queue; answers of one helper are posted in the
// order they were asked for. Main thread only, apart from the threads it starts.
class AnswerThreads {
 public:
  AnswerThreads();
  AnswerThreads(const AnswerThreads&) = delete;
  AnswerThreads& operator=(const AnswerThreads&) = delete;
  // Lets every answer go (into queues that may be gone by then) and waits for them.
  ~AnswerThreads();

  // `answer` runs on the main thread of `to`, at that engine's next frame after the
  // delay; never when that engine is gone.
  void later(AnswerQueue to, std::function<void()> answer, double delaySeconds = 0);
  // While held, answers wait (a player still watching an advert).
  void hold(bool held);
  // Lets held answers go, cuts delays short and waits until every answer is posted.
  void flush();

  // Every helper of the process: flushes each. Headless runs call it at the end of
  // every frame so that a replay sees each answer at the same frame.
  static void flushAll();
  // When set, answers wait for a flush whatever their delay (headless runs: the order
  // in which threads get to the queue would otherwise differ from run to run).
  static void deliverOnlyOnFlush(bool on);

 private:
  void reapFinished();
  static void postDue(void*);  // the browser's timer
  struct Worker;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool hurry_ = false;
  long nextTicket_ = 0, nextToPost_ = 0;
  std::vector<std::unique_ptr<Worker>> workers_;
};

// A comma list of answer words, trimmed, empty words left out.
std::vector<std::string_view> answerWords(std::string_view text);
// "delay=S" with S seconds from 0 to 60; false when `word` is not of that form.
bool delayWord(std::string_view word, double& seconds, bool& bad);

// A small notice at the bottom of the running scene, for a person to see what a
// stand-in decided; also written to the engine log. Shown only while notices are on
// (the window turns them on; tests and headless runs keep them off unless asked).
void notice(const std::string& text);
void setNoticesShown(bool shown);
bool noticesShown();

// A session token as it may be written anywhere: every character (UTF-8 code point)
// but the last four becomes "*"; a token of four characters or fewer is all "*".
std::string maskToken(std::string_view token);

}  // namespace uc::vendor
