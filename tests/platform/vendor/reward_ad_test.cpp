// The advert stand-in's answers, as a test or the UC_AD variable chooses them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/log.h"
#include "platform/vendor/reward_ad.h"

namespace uc::vendor {
namespace {

using Outcome = RewardAdAnswers::Outcome;

TEST(RewardAdAnswersTest, WordsChooseReadinessAndOutcome) {
  struct Row {
    const char* text;
    bool ready;
    Outcome outcome;
    // Unknown words are expected back in the order they stood, joined by a comma and a space, and
    // empty when every word was known.
    const char* bad;
  };
  // Words are trimmed and an empty one is passed over, so "later,none,,x" reports just "later, x"
  // while its "none" still counts.
  const Row rows[] = {
      {"", true, Outcome::Reward, ""},
      {"none", false, Outcome::Reward, ""},
      {"ready,skip", true, Outcome::Skip, ""},
      {" none , unverified ", false, Outcome::Unverified, ""},
      {"skip,reward", true, Outcome::Reward, ""},  // the last word of a slot wins
      {"later,none,,x", false, Outcome::Reward, "later, x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::string bad;
    const RewardAdAnswers a = RewardAdAnswers::parse(row.text, &bad);
    EXPECT_EQ(a.ready, row.ready);
    EXPECT_EQ(a.outcome, row.outcome);
    EXPECT_EQ(bad, row.bad);
  }
}

TEST(RewardAdAnswersTest, TheProcessStandInFollowsTheEnvironment) {
  ::setenv("UC_AD", "none,bogus", 1);
  setRewardVideoAd(nullptr);
  LogCapture log;
  EXPECT_FALSE(rewardVideoAd().isReady());
  EXPECT_TRUE(log.contains(LogLevel::Warning, "bogus"));
  EXPECT_FALSE(rewardVideoAd().show());
  ::unsetenv("UC_AD");
  setRewardVideoAd(nullptr);
  EXPECT_TRUE(rewardVideoAd().isReady());
  setRewardVideoAd(nullptr);
}

TEST(RewardAdAnswersTest, OneLoadOneShowing) {
  HeadlessRewardAd ad;
  EXPECT_TRUE(ad.show());
  EXPECT_FALSE(ad.isReady());
  // The first showing used up the load, so this one adds to refused() and not to shown().
  EXPECT_FALSE(ad.show());
  ad.dispatch("reward_express_h");
  EXPECT_TRUE(ad.show());
  EXPECT_EQ(ad.shown(), 2);
  EXPECT_EQ(ad.refused(), 1);
}

}  // namespace
}  // namespace uc::vendor
