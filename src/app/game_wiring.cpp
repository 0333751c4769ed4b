#include "app/game_wiring.h"

#include <cstdlib>

#include "platform/sdk.h"
#include "platform/vendor/answer.h"
#include "platform/vendor/reward_ad.h"
#include "platform/vendor/store_sdk.h"
#include "platform/vendor/union_fcm.h"

namespace uc {

void chooseStandIns(const GameOptions& o, bool headless) {
  const auto answers = [](const char* var, const std::string& value, auto reset) {
    if (value.empty()) return;
    setenv(var, value.c_str(), 1);
    reset();
  };
  answers("UC_AD", o.adAnswers, [] { vendor::setRewardVideoAd(nullptr); });
  answers("UC_STORE", o.storeAnswers, [] { vendor::setStoreSdk(nullptr); });
  answers("UC_ANTI", o.antiAnswers, [] { vendor::setComplianceKit(nullptr); });
  answers("UC_3839", o.fcmAnswers, [] { vendor::setUnionFcm(nullptr); });
  if (!o.platform.empty()) {
    Platform p;
    platformFromName(o.platform, p);
    Sdk::platformOverride = p;
  }
#ifdef __EMSCRIPTEN__
  // The page is what players play: the stand-ins' notices are for people testing.
  const bool noticesByDefault = false;
#else
  const bool noticesByDefault = !headless;
#endif
  vendor::setNoticesShown(o.notices < 0 ? noticesByDefault : o.notices == 1);
  // Headless, every answer waits for the end of a frame, so a replay sees it at the
  // same frame and in the same order every time.
  vendor::AnswerThreads::deliverOnlyOnFlush(headless);
}

StandInsOff::~StandInsOff() {
  vendor::AnswerThreads::deliverOnlyOnFlush(false);
  vendor::setNoticesShown(false);
  Sdk::platformOverride.reset();
}

}  // namespace uc
