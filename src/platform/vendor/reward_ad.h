// The rewarded-video advert SDK as the game calls it, and our headless stand-in.
// Answers of the SDK (a verified reward, a skip) come on the SDK's own thread; the
// game hands them to the main thread before they touch the scene.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace uc::vendor {

// Events of a shown advert, called on the SDK's thread.
class RewardAdListener {
 public:
  virtual ~RewardAdListener() = default;
  // The reward check answered; `verified` false means the reward was refused.
  virtual void onRewardVerify(bool verified, int amount, const std::string& name) = 0;
  virtual void onSkippedVideo() = 0;
};

class RewardVideoAd {
 public:
  virtual ~RewardVideoAd() = default;
  // Whether a loaded advert waits to be shown.
  virtual bool isReady() = 0;
  // Shows the loaded advert; false when none is loaded.
  virtual bool show() = 0;
  // Runs a dispatcher function by name; "reward_express_h" starts loading an advert
  // and returns at once.
  virtual void dispatch(std::string_view fn) = 0;
  // Where the events of shown adverts go; replaces the previous listener.
  virtual void setListener(std::shared_ptr<RewardAdListener> listener) = 0;
};

// What the stand-in answers. The text form is a comma list of words, as in the
// environment variable UC_AD: "ready" or "none" (an advert is loaded at start and
// after each load, or never), and "reward", "unverified" or "skip" (what a shown
// advert reports). Defaults: ready, reward.
struct RewardAdAnswers {
  enum class Outcome { Reward, Unverified, Skip };
  bool ready = true;
  Outcome outcome = Outcome::Reward;

  // Unknown words are named in `error` and leave the defaults for their slot.
  static RewardAdAnswers parse(std::string_view text, std::string* error = nullptr);
};

// Headless stand-in: loading is instant, a shown advert reports its outcome from a
// worker thread of its own. Tests wait for that thread with `flush`.
class HeadlessRewardAd final : public RewardVideoAd {
 public:
  explicit HeadlessRewardAd(RewardAdAnswers answers = {});
  ~HeadlessRewardAd() override;
  HeadlessRewardAd(const HeadlessRewardAd&) = delete;
  HeadlessRewardAd& operator=(const HeadlessRewardAd&) = delete;

  bool isReady() override;
  bool show() override;
  void dispatch(std::string_view fn) override;
  void setListener(std::shared_ptr<RewardAdListener> listener) override;

  // Changes the answers; `ready` takes effect at once, as if a load had finished
  // (or the loaded advert had expired).
  void setAnswers(RewardAdAnswers answers);
  // While held, shown adverts wait to report (a player still watching); letting go
  // lets every waiting one report.
  void holdAnswers(bool held);
  // Lets held answers go and waits until every shown advert has reported.
  void flush();

  // What was called, for tests: shows that displayed an advert, refused shows,
  // and loads started.
  int shown() const;
  int refused() const;
  int loads() const;

 private:
  mutable std::mutex mutex_;
  RewardAdAnswers answers_;
  bool loaded_;
  std::shared_ptr<RewardAdListener> listener_;
  std::vector<std::thread> workers_;
  std::condition_variable released_;
  bool held_ = false;
  int shown_ = 0, refused_ = 0, loads_ = 0;
};

// The process's advert SDK. Until one is installed, a headless stand-in answering as
// UC_AD says (a bad word is reported once on the engine log).
RewardVideoAd& rewardVideoAd();
// Installs the SDK the game uses from now on (null: back to the stand-in).
void setRewardVideoAd(std::shared_ptr<RewardVideoAd> sdk);

}  // namespace uc::vendor
