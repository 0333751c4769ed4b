// Scene switches through the scene mask, and rewarded adverts whose reward, coming
// from the stand-in's own thread, continues the button's chain on the main thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions_fixture.h"
#include "engine/log.h"
#include "scene/rewarded_ad.h"

namespace uc {
namespace {

using Ran = std::vector<std::string>;

class SceneSwitchTest : public ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    mask = &element("Panel", kImage);
    mask->get<UiImage>()->setColor({0, 0, 0, 0});
    QavAi::setSceneMask(mask);
  }
  float maskAlpha() const { return mask->get<UiImage>()->color().a; }
  bool stillFirstScene() { return host.engine().activeScene()->find("Canvas") != nullptr; }
  UiObject* mask = nullptr;
};

TEST_F(SceneSwitchTest, FadesTheMaskInThenLoadsAndNeverCallsBack) {
  // The test scene is "empty": an empty name and "this" reload it.
  for (const char* name : {"", "this", "empty"}) {
    SCOPED_TRACE(name);
    if (!stillFirstScene()) {  // back to a scene of our own for the next row
      TearDown();
      SetUp();
    }
    button("go", {"scene", name, "note"}, {0, -300, 0});
    tap("go");  // the fade has run one frame
    host.run(8);
    EXPECT_NEAR(maskAlpha(), 0.5f, 1e-3);
    host.run(8);  // 17 frames: not yet 0.3 s
    EXPECT_TRUE(stillFirstScene());
    EXPECT_GT(maskAlpha(), 0.9f);
    host.run(3);
    EXPECT_FALSE(stillFirstScene());
    EXPECT_EQ(host.engine().activeScene()->name(), "empty");
    EXPECT_TRUE(TestActs::ran.empty());
    EXPECT_EQ(QavAi::sceneMask, nullptr);  // went with its scene
  }
}

TEST_F(SceneSwitchTest, ARefusedLoadClearsTheMaskAgain) {
  // Unknown at once, or found and refused when it is read at the next frame.
  for (const char* name : {"nowhere", "broken"}) {
    SCOPED_TRACE(name);
    LogCapture log;
    button(std::string("go_") + name, {"scene", name}, {0, -300, 0});
    tap(std::string("go_") + name);
    runFor(0.35f);
    EXPECT_TRUE(log.contains(LogLevel::Error, name));
    runFor(0.35f);
    EXPECT_TRUE(stillFirstScene());
    EXPECT_FLOAT_EQ(maskAlpha(), 0.0f);
  }
}

TEST_F(SceneSwitchTest, WithoutAMaskTheSceneLoadsAtOnce) {
  QavAi::setSceneMask(nullptr);
  button("go", {"scene", ""}, {0, -300, 0});
  tap("go");
  host.run(1);
  EXPECT_FALSE(stillFirstScene());
}

class AdTest : public ActionsTest {
 protected:
  void answers(const char* text) { ad->setAnswers(vendor::RewardAdAnswers::parse(text)); }
};

TEST_F(AdTest, AVerifiedRewardContinuesTheChainOnTheMainThread) {
  LogCapture log;
  button("box", {"ad", "note"}, {0, 0, 0});
  tap("box");
  EXPECT_EQ(ad->shown(), 1);
  ad->flush();  // the reward has been posted from the stand-in's thread
  EXPECT_TRUE(TestActs::ran.empty());
  host.run(1);
  EXPECT_EQ(TestActs::ran, Ran{"note"});
  EXPECT_TRUE(log.contains(LogLevel::Info, "Ruvo, 进入广告"));
  EXPECT_EQ(ad->loads(), 1);  // the next advert is asked for
  EXPECT_TRUE(ad->isReady());
}

TEST_F(AdTest, NoRewardNoContinuation) {
  struct Row {
    const char* answers;
    int shown, refused, loads;
  };
  const Row rows[] = {
      {"none", 0, 1, 1},        // not ready: a load is asked for, the chain stops
      {"skip", 1, 0, 1},        // skipped: the next one is loaded
      {"unverified", 1, 0, 0},  // a refused reward never reaches the game
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answers);
    auto fresh =
        std::make_shared<vendor::HeadlessRewardAd>(vendor::RewardAdAnswers::parse(row.answers));
    ad->flush();
    ad = fresh;
    vendor::setRewardVideoAd(ad);
    const std::string key = "box" + std::to_string(n++);
    button(key, {"ad", "note"}, {0, 0, 0});
    tap(key);
    ad->flush();
    host.run(2);
    EXPECT_TRUE(TestActs::ran.empty());
    EXPECT_EQ(ad->shown(), row.shown);
    EXPECT_EQ(ad->refused(), row.refused);
    EXPECT_EQ(ad->loads(), row.loads);
  }
}

TEST_F(AdTest, ARewardAfterAnotherAdPressContinuesTheLaterChain) {
  button("first", {"ad", "note"}, {0, 200, 0});
  button("second", {"ad", "note2"}, {0, -200, 0});
  ad->holdAnswers(true);  // the player is watching the first advert
  tap("first");
  answers("ready,skip");  // another advert loaded; this one will be skipped
  tap("second");
  EXPECT_EQ(ad->shown(), 2);
  ad->flush();  // the first reports its reward, the second its skip
  host.run(1);
  EXPECT_EQ(TestActs::ran, Ran{"note2"});
}

TEST_F(AdTest, AnAdvertNotShownDropsTheKeptContinuation) {
  button("first", {"ad", "note"}, {0, 200, 0});
  button("second", {"ad", "note2"}, {0, -200, 0});
  ad->holdAnswers(true);
  tap("first");
  tap("second");  // none loaded: refused, and nothing is kept
  EXPECT_EQ(ad->refused(), 1);
  ad->flush();
  host.run(1);
  EXPECT_TRUE(TestActs::ran.empty());
}

// The action calls the SDK interface the game installs: any SDK serves, and with none
// there is no advert.
class AnySdk final : public RewardedAd {
 public:
  bool isReady() override { return true; }
  bool show() override {
    ++shows;
    if (listener) listener->onRewardVerify(true, 1, "coins");  // answers at once
    return true;
  }
  void dispatch(std::string_view fn) override { dispatched.emplace_back(fn); }
  void setListener(std::shared_ptr<RewardAdListener> l) override { listener = std::move(l); }
  int shows = 0;
  std::vector<std::string> dispatched;
  std::shared_ptr<RewardAdListener> listener;
};

TEST_F(AdTest, TheActionUsesWhicheverSdkTheGameInstallsAndNoneMeansNoAdvert) {
  RewardedAd* (*const kept)() = QavAi::adSdk;
  static AnySdk sdk;
  QavAi::adSdk = []() -> RewardedAd* { return &sdk; };
  button("box", {"ad", "note"}, {0, 0, 0});
  tap("box");
  host.run(1);
  EXPECT_EQ(sdk.shows, 1);
  EXPECT_EQ(sdk.dispatched, std::vector<std::string>{"reward_express_h"}) << "the next one";
  EXPECT_EQ(TestActs::ran, Ran{"note"});
  EXPECT_EQ(ad->shown(), 0) << "the stand-in is not asked";

  TestActs::ran.clear();
  QavAi::adSdk = nullptr;
  LogCapture log;
  tap("box");
  host.run(1);
  EXPECT_TRUE(TestActs::ran.empty());
  EXPECT_TRUE(log.contains(LogLevel::Error, "no advert SDK"));
  QavAi::adSdk = kept;
}

}  // namespace
}  // namespace uc
