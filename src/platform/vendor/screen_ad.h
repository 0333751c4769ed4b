// A stand-in advert a person can watch: it covers the game, counts down, then offers
// a close button ("关闭"); a skip button ("跳过") is there while it counts. Closing
// after the countdown reports what the answers say (a verified reward by default),
// skipping reports a skip; either comes from a thread of its own. Loads take time on
// the engine's clock.
#pragma once

#include <memory>
#include <string_view>

#include "platform/vendor/reward_ad.h"

namespace uc {
class UiObject;
}

namespace uc::vendor {

class ScreenRewardAd final : public RewardVideoAd,
                             public std::enable_shared_from_this<ScreenRewardAd> {
 public:
  struct Options {
    RewardAdAnswers answers;
    float loadSeconds = 1.0f;
    float watchSeconds = 5.0f;
  };
  // Make it with std::make_shared (the advert on screen refers to it weakly).
  explicit ScreenRewardAd(Options options);

  // Main thread, all of them.
  bool isReady() override;
  bool show() override;
  void setListener(std::shared_ptr<RewardAdListener> listener) override;

  // The advert on screen, or null.
  UiObject* screen() const { return screen_; }
  // Waits until every closed advert has reported.
  void flush() { threads_.flush(); }

  // The advert on screen was closed after its countdown (watched) or skipped.
  void closed(bool watched);
  // Its element went without being closed (its scene unloaded).
  void screenGone() { screen_ = nullptr; }

 protected:
  void loadRewardExpressH() override;

 private:
  Options options_;
  bool loaded_;
  double loadDoneAt_ = -1;  // engine time a load finishes; below 0 when none runs
  std::shared_ptr<RewardAdListener> listener_;
  UiObject* screen_ = nullptr;
  AnswerThreads threads_;  // last: joined before the rest goes
};

}  // namespace uc::vendor
