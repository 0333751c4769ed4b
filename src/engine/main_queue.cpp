/*
 * Collects functions under a mutex and runs them on the thread that calls drain(). Both the
 * functions and the wake callback are called with the mutex released, so they may post again
 * without deadlock.
 */
#include "engine/main_queue.h"

#include <exception>
#include <string>

#include "engine/log.h"

namespace uc {

void MainThreadQueue::post(std::function<void()> fn, const char* file, int line,
                           const char* function) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    pending_.push_back({std::move(fn), file, line, function});
    wake = wake_;
  }
  if (wake) wake();
}

void MainThreadQueue::setWake(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

namespace {
// Keeps only the file name, after either kind of slash: "src/a.cpp", 12 and "f" give "a.cpp:12
// (f)".
std::string originOf(const char* path, int line, const char* function) {
  std::string file = path ? path : "?";
  if (auto slash = file.find_last_of("/\\"); slash != std::string::npos) file.erase(0, slash + 1);
  return file + ":" + std::to_string(line) + " (" + (function ? function : "?") + ")";
}
}  // namespace

void MainThreadQueue::drain() {
  std::vector<Item> now;
  {
    std::lock_guard lock(mutex_);
    // Swapping empties the queue in one step, so later posts collect for the next drain.
    now.swap(pending_);
  }
  for (auto& item : now) {
    try {
      // Calling an empty std::function would throw, so one is skipped.
      if (item.fn) item.fn();
    } catch (const std::exception& e) {
      EngineLog::error("main-thread work posted at " +
                       originOf(item.file, item.line, item.function) + " threw: " + e.what());
    } catch (...) {
      EngineLog::error("main-thread work posted at " +
                       originOf(item.file, item.line, item.function) +
                       " threw a non-standard exception");
    }
  }
}

bool MainThreadQueue::empty() const {
  std::lock_guard lock(mutex_);
  return pending_.empty();
}

}  // namespace uc
