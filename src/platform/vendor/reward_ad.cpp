#include "platform/vendor/reward_ad.h"

#include <cstdlib>
#include <utility>

#include "engine/log.h"
#include "platform/vendor/screen_ad.h"

namespace uc::vendor {

RewardAdAnswers RewardAdAnswers::parse(std::string_view text, std::string* error) {
  RewardAdAnswers a;
  while (!text.empty()) {
    const std::size_t cut = text.find(',');
    std::string_view w = text.substr(0, cut);
    text = cut == std::string_view::npos ? std::string_view{} : text.substr(cut + 1);
    while (!w.empty() && w.front() == ' ') w.remove_prefix(1);
    while (!w.empty() && w.back() == ' ') w.remove_suffix(1);
    if (w.empty()) continue;
    if (w == "ready")
      a.ready = true;
    else if (w == "none")
      a.ready = false;
    else if (w == "reward")
      a.outcome = Outcome::Reward;
    else if (w == "unverified")
      a.outcome = Outcome::Unverified;
    else if (w == "skip")
      a.outcome = Outcome::Skip;
    else if (w == "screen")
      a.screen = true;
    else if (error) {
      if (!error->empty()) *error += ", ";
      *error += std::string(w);
    }
  }
  return a;
}

namespace {

void tell(RewardAdListener* listener, RewardAdAnswers::Outcome outcome) {
  if (!listener) return;
  switch (outcome) {
    case RewardAdAnswers::Outcome::Reward: listener->onRewardVerify(true, 1, "reward"); break;
    case RewardAdAnswers::Outcome::Unverified: listener->onRewardVerify(false, 0, "reward"); break;
    case RewardAdAnswers::Outcome::Skip: listener->onSkippedVideo(); break;
  }
}

}  // namespace

#ifdef __EMSCRIPTEN__
// The page has no threads: a report is made at once, or when let go, on the main
// thread; the game's listener hands it to the main-thread queue either way.
void AnswerThreads::report(std::shared_ptr<RewardAdListener> listener,
                           RewardAdAnswers::Outcome outcome) {
  {
    std::lock_guard lock(mutex_);
    waiting_.emplace_back(std::move(listener), outcome);
    if (held_) return;
  }
  flush();
}

void AnswerThreads::hold(bool held) {
  std::lock_guard lock(mutex_);
  held_ = held;
}

void AnswerThreads::flush() {
  std::vector<std::pair<std::shared_ptr<RewardAdListener>, RewardAdAnswers::Outcome>> due;
  {
    std::lock_guard lock(mutex_);
    held_ = false;
    due.swap(waiting_);
  }
  for (auto& [listener, outcome] : due) tell(listener.get(), outcome);
}
#else
void AnswerThreads::report(std::shared_ptr<RewardAdListener> listener,
                           RewardAdAnswers::Outcome outcome) {
  std::vector<std::thread> earlier;
  {
    std::lock_guard lock(mutex_);
    // Earlier reports are made by now unless held; they are joined below, outside the
    // lock they take, so finished threads do not pile up over a long session.
    if (!held_) earlier.swap(workers_);
    workers_.emplace_back([this, listener = std::move(listener), outcome] {
      {
        std::unique_lock wait(mutex_);
        released_.wait(wait, [this] { return !held_; });
      }
      tell(listener.get(), outcome);
    });
  }
  for (auto& t : earlier)
    if (t.joinable()) t.join();
}

void AnswerThreads::hold(bool held) {
  {
    std::lock_guard lock(mutex_);
    held_ = held;
  }
  released_.notify_all();
}

void AnswerThreads::flush() {
  hold(false);
  std::vector<std::thread> done;
  {
    std::lock_guard lock(mutex_);
    done.swap(workers_);
  }
  for (auto& t : done)
    if (t.joinable()) t.join();
}
#endif

HeadlessRewardAd::HeadlessRewardAd(RewardAdAnswers answers)
    : answers_(answers), loaded_(answers.ready) {}

bool HeadlessRewardAd::isReady() {
  std::lock_guard lock(mutex_);
  return loaded_;
}

bool HeadlessRewardAd::show() {
  std::lock_guard lock(mutex_);
  if (!loaded_) {
    ++refused_;
    return false;
  }
  loaded_ = false;  // one load, one showing
  ++shown_;
  // The listener is taken now: a later setListener does not change where this
  // advert reports.
  threads_.report(listener_, answers_.outcome);
  return true;
}

void HeadlessRewardAd::dispatch(std::string_view fn) {
  std::lock_guard lock(mutex_);
  if (fn != "reward_express_h") {
    EngineLog::warn("advert stand-in: unknown dispatcher function " + std::string(fn));
    return;
  }
  ++loads_;
  if (answers_.ready) loaded_ = true;
}

void HeadlessRewardAd::setListener(std::shared_ptr<RewardAdListener> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void HeadlessRewardAd::setAnswers(RewardAdAnswers answers) {
  std::lock_guard lock(mutex_);
  answers_ = answers;
  loaded_ = answers.ready;
}

int HeadlessRewardAd::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}
int HeadlessRewardAd::refused() const {
  std::lock_guard lock(mutex_);
  return refused_;
}
int HeadlessRewardAd::loads() const {
  std::lock_guard lock(mutex_);
  return loads_;
}

namespace {

std::shared_ptr<RewardVideoAd>& installed() {
  static std::shared_ptr<RewardVideoAd> sdk;
  return sdk;
}

std::shared_ptr<RewardVideoAd> standInFromEnvironment() {
  const char* env = std::getenv("UC_AD");
  std::string bad;
  const RewardAdAnswers a = RewardAdAnswers::parse(env ? env : "", &bad);
  if (!bad.empty())
    EngineLog::warn("UC_AD: unknown words (ready, none, reward, unverified, skip, screen): " + bad);
  if (a.screen) return std::make_shared<ScreenRewardAd>(ScreenRewardAd::Options{a});
  return std::make_shared<HeadlessRewardAd>(a);
}

}  // namespace

RewardVideoAd& rewardVideoAd() {
  std::shared_ptr<RewardVideoAd>& sdk = installed();
  if (!sdk) sdk = standInFromEnvironment();
  return *sdk;
}

void setRewardVideoAd(std::shared_ptr<RewardVideoAd> sdk) { installed() = std::move(sdk); }

}  // namespace uc::vendor
