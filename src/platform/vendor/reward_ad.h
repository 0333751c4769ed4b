// The rewarded-video advert SDK as the game calls it, and our headless stand-in.
// Answers of the SDK (a verified reward, a skip) come on a thread of their own and are
// handed to the main thread of the engine that showed the advert (answer.h) before a
// listener hears them.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vendor/answer.h"
#include "scene/rewarded_ad.h"

namespace uc::vendor {

using RewardAdListener = uc::RewardAdListener;

// The advert SDK's application and slot ids, set before it is initialised.
struct AdIds {
  std::string appId;
  std::string expressH, expressV, normal;  // the three rewarded-video slots
};

// The SDK the framework's advert action uses (installed into QavAi::adSdk when this
// library is linked).
class RewardVideoAd : public RewardedAd {
 public:
  // The application id and the three rewarded-video slot ids (horizontal express,
  // vertical express, normal). Main thread.
  void setAppId(std::string id) { ids_.appId = std::move(id); }
  void setRewardSlotIds(std::string expressH, std::string expressV, std::string normal);
  const AdIds& ids() const { return ids_; }
  // Whether "msdk_init" ran.
  bool initialised() const { return initialised_; }

  // Runs a dispatcher function by name: "msdk_init" initialises the SDK (before any
  // other advert call), "reward_express_h" starts loading an advert and returns at
  // once. Other names are reported and do nothing.
  void dispatch(std::string_view fn) final;

 protected:
  // "reward_express_h": start loading one rewarded video.
  virtual void loadRewardExpressH() = 0;

 private:
  AdIds ids_;
  bool initialised_ = false;
};

// What the stand-in answers. The text form is a comma list of words, as in the
// environment variable UC_AD: "ready" or "none" (an advert is loaded at start and
// after each load, or never), and "reward", "unverified" or "skip" (what a shown
// advert reports); "screen" shows adverts a person can watch (screen_ad.h) instead
// of answering at once. Defaults: ready, reward, headless.
struct RewardAdAnswers {
  enum class Outcome { Reward, Unverified, Skip };
  bool ready = true;
  Outcome outcome = Outcome::Reward;
  bool screen = false;

  // Unknown words are named in `error` and leave the defaults for their slot.
  static RewardAdAnswers parse(std::string_view text, std::string* error = nullptr);
};

// Tells the listener (if any) what a shown advert reported.
void reportOutcome(const std::shared_ptr<RewardAdListener>& listener,
                   RewardAdAnswers::Outcome outcome);

// Headless stand-in: loading is instant, a shown advert reports its outcome from a
// worker thread of its own. Tests wait for that thread with `flush`.
class HeadlessRewardAd final : public RewardVideoAd {
 public:
  explicit HeadlessRewardAd(RewardAdAnswers answers = {});
  HeadlessRewardAd(const HeadlessRewardAd&) = delete;
  HeadlessRewardAd& operator=(const HeadlessRewardAd&) = delete;

  bool isReady() override;
  bool show() override;
  void setListener(std::shared_ptr<RewardAdListener> listener) override;

  // Changes the answers; `ready` takes effect at once, as if a load had finished
  // (or the loaded advert had expired).
  void setAnswers(RewardAdAnswers answers);
  // While held, shown adverts wait to report (a player still watching); letting go
  // lets every waiting one report.
  void holdAnswers(bool held) { threads_.hold(held); }
  // Lets held answers go and waits until every shown advert has reported.
  void flush() { threads_.flush(); }

  // What was called, for tests: shows that displayed an advert, refused shows,
  // and loads started.
  int shown() const;
  int refused() const;
  int loads() const;

 protected:
  void loadRewardExpressH() override;

 private:
  mutable std::mutex mutex_;
  RewardAdAnswers answers_;
  bool loaded_;
  std::shared_ptr<RewardAdListener> listener_;
  int shown_ = 0, refused_ = 0, loads_ = 0;
  AnswerThreads threads_;  // last: joined before the rest goes
};

// The process's advert SDK. Until one is installed, a headless stand-in answering as
// UC_AD says (a bad word is reported once on the engine log).
RewardVideoAd& rewardVideoAd();
// Installs the SDK the game uses from now on (null: back to the stand-in).
void setRewardVideoAd(std::shared_ptr<RewardVideoAd> sdk);

}  // namespace uc::vendor
