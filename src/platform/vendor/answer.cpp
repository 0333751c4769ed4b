#include "platform/vendor/answer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten/eventloop.h>
#endif

#include "engine/log.h"
#include "engine/object.h"
#include "engine/scene.h"

namespace uc::vendor {

AnswerQueue currentAnswerQueue() {
  Engine* e = Engine::current();
  return e ? e->mainQueueHandle() : AnswerQueue{};
}

namespace {

std::atomic<bool> g_onlyOnFlush{false};

// Never destroyed: helpers held by statics unregister at exit.
std::mutex& registryMutex() {
  static std::mutex& m = *new std::mutex;
  return m;
}
std::vector<AnswerThreads*>& registry() {
  static std::vector<AnswerThreads*>& r = *new std::vector<AnswerThreads*>;
  return r;
}

}  // namespace

#ifdef __EMSCRIPTEN__
// The page has no threads: answers wait in `workers_`, oldest first, and are posted on
// the main thread once due (a browser timer looks again then) and let go, or on a flush.
struct AnswerThreads::Worker {
  std::chrono::steady_clock::time_point due;
  AnswerQueue to;
  std::function<void()> answer;
};

AnswerThreads::AnswerThreads() {
  std::lock_guard lock(registryMutex());
  registry().push_back(this);
}

AnswerThreads::~AnswerThreads() {
  flush();
  std::lock_guard lock(registryMutex());
  std::erase(registry(), this);
}

// Here: posts the answers that may go now, in order; one not yet due holds back those
// after it, and a timer comes back for it.
void AnswerThreads::reapFinished() {
  for (;;) {
    std::unique_ptr<Worker> w;
    {
      std::lock_guard lock(mutex_);
      if (workers_.empty() || (!hurry_ && (held_ || g_onlyOnFlush))) return;
      const auto wait = workers_.front()->due - std::chrono::steady_clock::now();
      if (!hurry_ && wait.count() > 0) {
        emscripten_set_timeout(&AnswerThreads::postDue,
                               std::chrono::duration<double, std::milli>(wait).count() + 1,
                               nullptr);
        return;
      }
      w = std::move(workers_.front());
      workers_.erase(workers_.begin());
    }
    // The engine may be gone: then its queue is too, and the answer is dropped.
    if (auto q = w->to.lock()) q->post(std::move(w->answer));
  }
}

void AnswerThreads::postDue(void*) {
  std::vector<AnswerThreads*> all;
  {
    std::lock_guard lock(registryMutex());
    all = registry();
  }
  for (AnswerThreads* a : all) a->reapFinished();
}

void AnswerThreads::later(AnswerQueue to, std::function<void()> answer, double delaySeconds) {
  {
    std::lock_guard lock(mutex_);
    auto w = std::make_unique<Worker>();
    w->due = std::chrono::steady_clock::now() +
             std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                 std::chrono::duration<double>(std::max(0.0, delaySeconds)));
    w->to = std::move(to);
    w->answer = std::move(answer);
    workers_.push_back(std::move(w));
  }
  reapFinished();
}

void AnswerThreads::hold(bool held) {
  {
    std::lock_guard lock(mutex_);
    held_ = held;
  }
  reapFinished();
}

void AnswerThreads::flush() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
    hurry_ = true;
  }
  reapFinished();
  std::lock_guard lock(mutex_);
  hurry_ = false;
}
#else
struct AnswerThreads::Worker {
  std::thread thread;
  bool done = false;  // under the helper's mutex
};

AnswerThreads::AnswerThreads() {
  std::lock_guard lock(registryMutex());
  registry().push_back(this);
}

AnswerThreads::~AnswerThreads() {
  flush();
  std::lock_guard lock(registryMutex());
  std::erase(registry(), this);
}

void AnswerThreads::reapFinished() {
  std::vector<std::unique_ptr<Worker> > finished;
  {
    std::lock_guard lock(mutex_);
    auto split = std::stable_partition(workers_.begin(), workers_.end(),
                                       [](const auto& w) { return !w->done; });
    std::move(split, workers_.end(), std::back_inserter(finished));
    workers_.erase(split, workers_.end());
  }
  for (auto& w : finished) w->thread.join();
}

void AnswerThreads::later(AnswerQueue to, std::function<void()> answer, double delaySeconds) {
  // Threads of answers already posted are joined here, so they do not pile up over a
  // long session; a waiting one is never joined here.
  reapFinished();
  std::lock_guard lock(mutex_);
  const long ticket = nextTicket_++;
  const auto due = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(std::max(0.0, delaySeconds)));
  auto worker = std::make_unique<Worker>();
  Worker* w = worker.get();
  w->thread = std::thread([this, w, ticket, due, to = std::move(to), answer = std::move(answer)] {
    std::unique_lock wait(mutex_);
    changed_.wait_until(wait, due, [this] { return hurry_; });
    changed_.wait(wait, [this] { return hurry_ || (!held_ && !g_onlyOnFlush); });
    changed_.wait(wait, [this, ticket] { return nextToPost_ == ticket; });
    wait.unlock();
    // The engine may be gone: then its queue is too, and the answer is dropped.
    if (auto q = to.lock()) q->post(answer);
    wait.lock();
    ++nextToPost_;
    w->done = true;
    changed_.notify_all();
  });
  workers_.push_back(std::move(worker));
}

void AnswerThreads::hold(bool held) {
  {
    std::lock_guard lock(mutex_);
    held_ = held;
  }
  changed_.notify_all();
}

void AnswerThreads::flush() {
  std::vector<std::unique_ptr<Worker> > all;
  {
    std::lock_guard lock(mutex_);
    held_ = false;
    hurry_ = true;
    all.swap(workers_);
  }
  changed_.notify_all();
  for (auto& w : all) w->thread.join();
  std::lock_guard lock(mutex_);
  hurry_ = false;
}

#endif

void AnswerThreads::flushAll() {
  std::vector<AnswerThreads*> all;
  {
    std::lock_guard lock(registryMutex());
    all = registry();
  }
  for (AnswerThreads* a : all) a->flush();
}

void AnswerThreads::deliverOnlyOnFlush(bool on) {
  g_onlyOnFlush = on;
#ifdef __EMSCRIPTEN__
  if (!on) postDue(nullptr);
#else
  std::lock_guard lock(registryMutex());
  for (AnswerThreads* a : registry()) {
    std::lock_guard inner(a->mutex_);  // a waiting thread sees the change
    a->changed_.notify_all();
  }
#endif
}

std::vector<std::string_view> answerWords(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t cut = text.find(',');
    std::string_view w = text.substr(0, cut);
    text = cut == std::string_view::npos ? std::string_view{} : text.substr(cut + 1);
    while (!w.empty() && w.front() == ' ') w.remove_prefix(1);
    while (!w.empty() && w.back() == ' ') w.remove_suffix(1);
    if (!w.empty()) out.push_back(w);
  }
  return out;
}

bool delayWord(std::string_view word, double& seconds, bool& bad) {
  constexpr std::string_view kDelay = "delay=";
  if (!word.starts_with(kDelay)) return false;
  const std::string v(word.substr(kDelay.size()));
  char* end = nullptr;
  const double s = std::strtod(v.c_str(), &end);
  bad = v.empty() || *end != '\0' || !(s >= 0 && s <= 60);
  if (!bad) seconds = s;
  return true;
}

namespace {

bool g_noticesShown = false;
constexpr float kNoticeSeconds = 4.0f;
constexpr std::size_t kNoticeLines = 3;

// The notice strip: the last few decisions, gone a while after the last one.
class NoticeStrip final : public ScriptOf<NoticeStrip> {
 public:
  std::string_view typeName() const override { return "NoticeStrip"; }
  double dueIn() const override { return std::max(0.0f, left); }
  void onFrame(float dt) override {
    left -= dt;
    if (left <= 0) object().destroy();
  }
  void add(const std::string& line) {
    lines.push_back(line);
    if (lines.size() > kNoticeLines) lines.erase(lines.begin());
    std::string all;
    for (const auto& l : lines) all += (all.empty() ? "" : "\n") + l;
    if (text) text->setText(all);
    left = kNoticeSeconds;
  }
  std::vector<std::string> lines;
  UiText* text = nullptr;
  float left = kNoticeSeconds;
};

}  // namespace

void notice(const std::string& text) {
  EngineLog::info("替身: " + text);
  if (!g_noticesShown) return;
  Engine* e = Engine::current();
  Scene* scene = e ? e->activeScene() : nullptr;
  if (!scene) return;
  NoticeStrip* strip = nullptr;
  for (UiObject* root : scene->roots())
    if (root->name() == "VendorNotice" && !root->destroyed())
      if ((strip = root->get<NoticeStrip>())) break;
  if (!strip) {
    UiObject& root = scene->createRoot("VendorNotice");
    root.add<Canvas>().sortingOrder = 31000;  // above the game, below a shown advert
    // In the lowest strip of the screen, where no scene has anything to tap (every
    // button lies above y 175): higher up it covered the tutorial's buttons.
    UiObject& plate = root.createChild("plate");
    plate.rect().setLocalPosition({kCanvasWidth / 2, 92, 0});
    plate.rect().setSizeDelta({1000, 150});
    plate.add<UiImage>().setColor({0.1f, 0.1f, 0.12f, 0.82f});
    UiObject& words = plate.createChild("words");
    words.rect().setSizeDelta({960, 140});
    UiText& t = words.add<UiText>();
    t.setColor({1, 1, 1, 1});
    t.fontSize = 30;
    strip = &root.add<NoticeStrip>();
    strip->text = &t;
  }
  strip->add(text);
}

void setNoticesShown(bool shown) { g_noticesShown = shown; }
bool noticesShown() { return g_noticesShown; }

std::string maskToken(std::string_view token) {
  // Start of each code point: every byte that is not a continuation byte.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < token.size(); ++i)
    if ((static_cast<unsigned char>(token[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() <= 4) return std::string(starts.size(), '*');
  const std::size_t keepFrom = starts[starts.size() - 4];
  return std::string(starts.size() - 4, '*') + std::string(token.substr(keepFrom));
}

}  // namespace uc::vendor
