#include "platform/vendor/reward_ad.h"

#include <cstdlib>
#include <utility>

#include "engine/log.h"
#include "platform/vendor/screen_ad.h"
#include "scene/qav_ai.h"

namespace uc::vendor {

// Words apply from left to right and the last one for a slot wins: "none,foo,skip,ready" gives
// ready, Skip and the error text "foo". With a null `error`, unknown words are dropped silently.
RewardAdAnswers RewardAdAnswers::parse(std::string_view text, std::string* error) {
  RewardAdAnswers a;
  for (std::string_view w : answerWords(text)) {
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

// A refused reward still arrives through onRewardVerify, with false and amount 0; only a skip uses
// the other callback.
void reportOutcome(const std::shared_ptr<RewardAdListener>& listener,
                   RewardAdAnswers::Outcome outcome) {
  if (!listener) return;
  switch (outcome) {
    case RewardAdAnswers::Outcome::Reward: listener->onRewardVerify(true, 1, "reward"); break;
    case RewardAdAnswers::Outcome::Unverified: listener->onRewardVerify(false, 0, "reward"); break;
    case RewardAdAnswers::Outcome::Skip: listener->onSkippedVideo(); break;
  }
}

void RewardVideoAd::setRewardSlotIds(std::string expressH, std::string expressV,
                                     std::string normal) {
  ids_.expressH = std::move(expressH);
  ids_.expressV = std::move(expressV);
  ids_.normal = std::move(normal);
}

void RewardVideoAd::dispatch(std::string_view fn) {
  if (fn == "msdk_init") {
    initialised_ = true;
    EngineLog::info("advert stand-in: initialised, application id \"" + ids_.appId +
                    "\", rewarded slot \"" + ids_.expressH + "\"");
  } else if (fn == "reward_express_h") {
    loadRewardExpressH();
  } else {
    EngineLog::warn("advert stand-in: unknown dispatcher function " + std::string(fn));
  }
}

// With `ready` set, the first show works without a load before it.
HeadlessRewardAd::HeadlessRewardAd(RewardAdAnswers answers)
    : answers_(answers), loaded_(answers.ready) {}

bool HeadlessRewardAd::isReady() {
  std::lock_guard lock(mutex_);
  return loaded_;
}

// A refused show queues nothing, so the listener hears no event and the caller has only the false
// result. On success the outcome is merely queued under the lock; the listener runs later, so it
// may call back into this object without deadlock.
bool HeadlessRewardAd::show() {
  std::lock_guard lock(mutex_);
  if (!loaded_) {
    ++refused_;
    notice("广告替身: 没有准备好的广告");
    return false;
  }
  loaded_ = false;  // one load, one showing
  ++shown_;
  notice(answers_.outcome == RewardAdAnswers::Outcome::Reward ? "广告替身: 看完广告, 奖励已验证"
         : answers_.outcome == RewardAdAnswers::Outcome::Unverified ? "广告替身: 奖励未通过验证"
                                                                    : "广告替身: 广告被跳过");
  // The listener is taken now: a later setListener does not change where this
  // advert reports.
  threads_.later(currentAnswerQueue(),
                 [l = listener_, o = answers_.outcome] { reportOutcome(l, o); });
  return true;
}

// The attempt is counted even when the answers say no advert is available; the next show is then
// refused.
void HeadlessRewardAd::loadRewardExpressH() {
  std::lock_guard lock(mutex_);
  ++loads_;
  if (answers_.ready) loaded_ = true;
}

void HeadlessRewardAd::setListener(std::shared_ptr<RewardAdListener> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

// An advert already shown keeps the outcome it was queued with; the new one applies from the next
// show.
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

// A function-local static is built on first call, so use from another file's static initialiser is
// fine.
std::shared_ptr<RewardVideoAd>& installed() {
  static std::shared_ptr<RewardVideoAd> sdk;
  return sdk;
}

// An unset variable is parsed as empty text, which leaves every default in place.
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

// The reference lasts only while the instance stays installed or is owned elsewhere, so fetch it
// again after setRewardVideoAd.
RewardVideoAd& rewardVideoAd() {
  std::shared_ptr<RewardVideoAd>& sdk = installed();
  if (!sdk) sdk = standInFromEnvironment();
  return *sdk;
}

void setRewardVideoAd(std::shared_ptr<RewardVideoAd> sdk) { installed() = std::move(sdk); }

namespace {
// Linking the stand-ins makes them the SDK the advert action uses.
const bool asAdSdk = (
    QavAi::adSdk = []() -> RewardedAd* { return &rewardVideoAd(); }, true);
}  // namespace

}  // namespace uc::vendor
