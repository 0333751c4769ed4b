// The rewarded-video advert SDK as the "ad" action calls it. The framework holds no
// SDK: a game installs the one it ships with (QavAi::adSdk), and its listener hears
// the SDK's answers on the main thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace uc {

// Events of a shown advert, called on the main thread.
class RewardAdListener {
 public:
  virtual ~RewardAdListener() = default;
  // The reward check answered; `verified` false means the reward was refused.
  virtual void onRewardVerify(bool verified, int amount, const std::string& name) = 0;
  virtual void onSkippedVideo() = 0;
};

class RewardedAd {
 public:
  virtual ~RewardedAd() = default;
  // Whether a loaded advert waits to be shown.
  virtual bool isReady() = 0;
  // Shows the loaded advert; false when none is loaded.
  virtual bool show() = 0;
  // Runs a dispatcher function by name: "reward_express_h" starts loading an advert
  // and returns at once.
  virtual void dispatch(std::string_view fn) = 0;
  // Where the events of shown adverts go; replaces the previous listener.
  virtual void setListener(std::shared_ptr<RewardAdListener> listener) = 0;
};

}  // namespace uc
