// The watchable advert stand-in: it covers the game, counts down, then can be
// closed for the reward; skipping early reports a skip. Loads take time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions_fixture.h"
#include "platform/vendor/screen_ad.h"

namespace uc {
namespace {

using Ran = std::vector<std::string>;

class ScreenAdTest : public ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    screenAd = std::make_shared<vendor::ScreenRewardAd>(
        vendor::ScreenRewardAd::Options{{}, /*loadSeconds=*/1.0f, /*watchSeconds=*/2.0f});
    vendor::setRewardVideoAd(screenAd);
    // On the screen (the test canvas is not laid out), under where the advert shows.
    button("box", {"ad", "note"}, {540, 500, 0});
  }
  void TearDown() override {
    screenAd->flush();
    ActionsTest::TearDown();
  }
  UiObject* part(const char* name) {
    return host.engine().activeScene()->findPath(std::string("AdStandIn/") + name);
  }
  void tapAt(Vec3 c) {
    host.press(c.x, c.y, 1);
    host.release(c.x, c.y, 2);
    host.run(2);
  }
  void tapPart(const char* name) { tapAt(part(name)->rect().position()); }
  std::shared_ptr<vendor::ScreenRewardAd> screenAd;
};

TEST_F(ScreenAdTest, WatchedToTheEndAndClosedTheRewardContinuesTheChain) {
  tap("box");
  ASSERT_NE(screenAd->screen(), nullptr);
  EXPECT_EQ(part("count")->get<UiText>()->text(), "2 秒后可领取奖励");
  EXPECT_FALSE(part("close")->activeSelf());
  // The game below takes no touch while the advert shows.
  tap("box");
  EXPECT_TRUE(TestActs::ran.empty());
  runFor(2.0f);
  EXPECT_TRUE(part("close")->activeSelf());
  EXPECT_FALSE(part("skip")->activeSelf());
  tapPart("close");
  EXPECT_EQ(screenAd->screen(), nullptr);
  screenAd->flush();
  host.run(1);
  EXPECT_EQ(TestActs::ran, Ran{"note"});
  // The next advert is loading: ready a second later.
  EXPECT_FALSE(screenAd->isReady());
  runFor(1.0f);
  EXPECT_TRUE(screenAd->isReady());
}

TEST_F(ScreenAdTest, SkippedWhileCountingNoReward) {
  tap("box");
  host.run(30);
  tapPart("skip");
  EXPECT_EQ(screenAd->screen(), nullptr);
  screenAd->flush();
  host.run(2);
  EXPECT_TRUE(TestActs::ran.empty());
  // The button works again once the next advert has loaded.
  runFor(1.0f);
  tap("box");
  EXPECT_NE(screenAd->screen(), nullptr);
}

TEST_F(ScreenAdTest, AnAdvertStillLoadingIsNotShown) {
  tap("box");
  tapPart("skip");
  screenAd->flush();
  host.run(1);  // the skip asked for the next one
  tap("box");   // still loading: refused, the chain stops
  EXPECT_EQ(screenAd->screen(), nullptr);
  EXPECT_TRUE(TestActs::ran.empty());
}

}  // namespace
}  // namespace uc
