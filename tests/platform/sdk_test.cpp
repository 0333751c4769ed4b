// SDK start-up through the stand-ins: once per process, the three paths, the
// compliance and 3839 verdicts, the locally made identity and the login flow.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/headless.h"
#include "engine/log.h"
#include "engine/save_file.h"
#include "platform/sdk.h"
#include "platform/vendor/reward_ad.h"
#include "platform/vendor/store_sdk.h"
#include "platform/vendor/union_fcm.h"
#include "scene/qav_node.h"

namespace uc {
namespace {

class SdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sdk::isInitSdk = false;
    // A fixed clock makes the identity predictable. Its one-digit parts also show whether numbers
    // are padded.
    Sdk::localTime = [] { return LocalTime{2024, 3, 7, 9, 5, 2, 41}; };
    SaveFile::shared().setPref("userIdentifier", "");  // a first run
    install({}, {}, {});
  }
  // Answers still waiting are handed over first, while the engine and the registered services
  // exist. Only then are the services taken out.
  void TearDown() override {
    flush();
    vendor::setRewardVideoAd(nullptr);
    vendor::setStoreSdk(nullptr);
    vendor::setComplianceKit(nullptr);
    vendor::setUnionFcm(nullptr);
    Sdk::isInitSdk = false;
  }
  void install(vendor::StoreAnswers storeAnswers, vendor::ComplianceAnswers anti,
               vendor::UnionFcmAnswers fcm) {
    ad = std::make_shared<vendor::HeadlessRewardAd>();
    store = std::make_shared<vendor::StandInStore>(storeAnswers);
    kit = std::make_shared<vendor::StandInCompliance>(anti);
    union3839 = std::make_shared<vendor::StandInUnionFcm>(fcm);
    vendor::setRewardVideoAd(ad);
    vendor::setStoreSdk(store);
    vendor::setComplianceKit(kit);
    vendor::setUnionFcm(union3839);
  }
  // The adverts have no answers to hand over here. The checks cover a TearDown that follows a
  // SetUp which ended early.
  void flush() {
    if (store) store->flush();
    if (kit) kit->flush();
    if (union3839) union3839->flush();
  }
  // Frames with the stand-ins' answers handed over at the end of each, as headless
  // runs of the game do.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      host->run(1);
      flush();
    }
  }
  // False when the scene has no "_tip" at all as well as when it is hidden.
  bool tipShown() {
    UiObject* tip = host->engine().activeScene()->find("_tip");
    return tip && tip->activeSelf();
  }
  // Building the new host before dropping the old one would leave two engines alive for a moment,
  // hence the reset. A failed ASSERT leaves only this helper, and the test itself goes on.
  void start(const char* scene) {
    host.reset();  // engines nest: the old one goes first
    host = std::make_unique<HeadlessHost>(UC_TEST_DATA);
    ASSERT_TRUE(host->engine().start(scene));
  }

  std::shared_ptr<vendor::HeadlessRewardAd> ad;
  std::shared_ptr<vendor::StandInStore> store;
  std::shared_ptr<vendor::StandInCompliance> kit;
  std::shared_ptr<vendor::StandInUnionFcm> union3839;
  std::unique_ptr<HeadlessHost> host;
};

TEST_F(SdkTest, StartsOncePerProcessWhicheverSceneCarriesIt) {
  LogCapture log;
  start("sdk_default");
  EXPECT_TRUE(log.contains("qav----> Sdk Start"));
  EXPECT_TRUE(log.contains("qav----> 进入场景 sdk_default"));
  EXPECT_TRUE(log.contains("初始化 sdk"));
  // Advert ids first, then "msdk_init", then one rewarded video loading.
  EXPECT_EQ(ad->ids().appId, "app-1");
  EXPECT_EQ(ad->ids().expressH, "slot-1");
  EXPECT_EQ(ad->ids().expressV, "slot-1");
  EXPECT_EQ(ad->ids().normal, "slot-1");
  EXPECT_TRUE(ad->initialised());
  EXPECT_EQ(ad->loads(), 1);

  // Emptied so that the checks below see only what the second scene logs.
  log.clear();
  host->engine().loadScene("sdk_4399");
  frames(2);
  EXPECT_TRUE(log.contains("qav----> 进入场景 sdk_4399"));
  // The second scene carries an Sdk too and logs its entry, but isInitSdk is already set, so
  // neither the set-up nor the advert loading is repeated.
  EXPECT_FALSE(log.contains("初始化 sdk"));
  EXPECT_EQ(ad->loads(), 1);
}

TEST_F(SdkTest, TheDefaultPlatformTakesThe3839Path) {
  start("sdk_default");
  EXPECT_EQ(union3839->gameId(), "game-3839");
  EXPECT_EQ(union3839->orientation(), 1);
  // The configuration is filled in by init, so an empty one shows that the store was not started
  // on this path.
  EXPECT_FALSE(store->config().has_value());
  // start() hands over no answers, so the verdict is still waiting and the tip must be up.
  EXPECT_TRUE(tipShown());
  frames(2);
  EXPECT_FALSE(tipShown());  // a user: the player is in
}

TEST_F(SdkTest, The4399PathStartsOnlyTheAdverts) {
  start("sdk_4399");
  // Ten frames with every answer handed over still bring no verdict on this path, so the tip
  // stays.
  frames(10);
  EXPECT_TRUE(ad->initialised());
  EXPECT_FALSE(union3839->gameId().has_value());
  EXPECT_FALSE(store->config().has_value());
  EXPECT_TRUE(tipShown());
}

TEST_F(SdkTest, The3839VerdictLetsInQuitsOrDoesNothing) {
  struct Row {
    const char* answer;
    bool tipAfter, quit;
  };
  // There are three outcomes. A user or 2004 hides the tip, "nouser" changes nothing, and 2003 or
  // 2005 asks the engine to quit with the tip still up.
  const Row rows[] = {{"user", false, false},
                      {"nouser", true, false},
                      {"2004", false, false},
                      {"2003", true, true},
                      {"2005", true, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer);
    Sdk::isInitSdk = false;
    install({}, {}, vendor::UnionFcmAnswers::parse(row.answer));
    LogCapture log;
    start("sdk_3839");
    frames(2);
    EXPECT_EQ(tipShown(), row.tipAfter);
    EXPECT_EQ(host->engine().quitRequested(), row.quit);
    if (row.quit) {
      EXPECT_TRUE(
          log.contains(LogLevel::Warning, std::string("防沉迷拒绝进入 (3839 code ") + row.answer));
    }
  }
}

TEST_F(SdkTest, TapTapComplianceCode500LetsThePlayerInAnyOtherQuits) {
  // 500 is the one code that lets the player in, and 1030 stands for the rest. Every check that
  // does not depend on the code has to hold for both.
  for (int code : {500, 1030}) {
    SCOPED_TRACE(code);
    Sdk::isInitSdk = false;
    install({}, vendor::ComplianceAnswers{code}, {});
    LogCapture log;
    start("sdk_taptap");
    // All three steps are logged during start() itself, before a single further frame has run.
    EXPECT_TRUE(log.contains("qav----> InitTapSdk 0"));
    EXPECT_TRUE(log.contains("qav----> InitTapSdk 1"));
    EXPECT_TRUE(log.contains("qav----> InitTapSdk 2"));
    ASSERT_TRUE(store->config().has_value());
    EXPECT_EQ(store->config()->clientId, "client-1");
    EXPECT_EQ(store->config()->clientToken, "client-token-1");
    EXPECT_EQ(store->config()->serverUrl, "https://server.example");
    EXPECT_EQ(store->config()->region, vendor::StoreRegion::China);
    ASSERT_TRUE(kit->config().has_value());
    // Compliance is set up with the same client id as the store.
    EXPECT_EQ(kit->config()->gameId, "client-1");
    EXPECT_TRUE(kit->config()->useStoreLogin);
    EXPECT_FALSE(kit->config()->showSwitchAccount);
    // Start-up waits between its steps, so compliance begins some frames later. Twenty frames
    // cover the waits and the answer.
    frames(20);
    ASSERT_EQ(kit->startedFor().size(), 1u);
    EXPECT_TRUE(kit->entered());
    // The age is read once whichever verdict comes, so a refused player's is read as well.
    EXPECT_EQ(kit->ageReads(), 1);
    const std::string message = vendor::ComplianceAnswers::messageFor(code);
    EXPECT_TRUE(
        log.contains("qav----> code: " + std::to_string(code) + " error Message: " + message));
    // A refusal asks the engine to quit and leaves the tip up, so the tip and the quit request go
    // together.
    EXPECT_EQ(tipShown(), code != 500);
    EXPECT_EQ(host->engine().quitRequested(), code != 500);
  }
}

TEST_F(SdkTest, TheIdentityIsMadeFromTheTimeOnceAndKept) {
  start("sdk_taptap");
  frames(20);
  ASSERT_EQ(kit->startedFor().size(), 1u);
  // 2024, 3, 7, 9, 5, 2, 41: plain decimal, no separators.
  EXPECT_EQ(kit->startedFor()[0], "20243795241");
  // The identity is also written to the save data, which is where the second half of this test
  // gets it from.
  EXPECT_EQ(SaveFile::shared().getPref("userIdentifier"), "20243795241");

  // The next run, later: the stored identity again.
  host.reset();
  Sdk::isInitSdk = false;
  // A clock with every part changed: an identity made afresh would be 20251231235959999, so it
  // could not be mistaken for the stored one.
  Sdk::localTime = [] { return LocalTime{2025, 12, 31, 23, 59, 59, 999}; };
  install({}, {}, {});
  start("sdk_taptap");
  frames(20);
  ASSERT_EQ(kit->startedFor().size(), 1u);
  EXPECT_EQ(kit->startedFor()[0], "20243795241");
}

TEST_F(SdkTest, AStoreLoginErrorIsLoggedOnceAndComplianceStillStarts) {
  // Signed out makes start-up try a login, and that login then fails.
  install(vendor::StoreAnswers::parse("signed-out,login-fail"), {}, {});
  LogCapture log;
  start("sdk_taptap");
  double loginBegan = -1;
  // One frame at a time, so that both moments can be timed. The limit of 30 ends the loop if
  // compliance does not start, and the ASSERT after it tells the two endings apart.
  for (int i = 0; i < 30 && kit->startedFor().empty(); ++i) {
    frames(1);
    // Takes the time of the first frame after which the line is in the log. The value -1 means it
    // has not been seen yet.
    if (loginBegan < 0 && log.contains("qav----> 已登录")) loginBegan = host->engine().time().time;
  }
  ASSERT_FALSE(kit->startedFor().empty());
  // Compliance starts a tenth of a second after that line, although the login failed.
  EXPECT_NEAR(kit->startedAt() - loginBegan, 0.1, 1e-3);
  frames(5);
  int lines = 0;
  // Counted by hand because contains() cannot tell one line from two. The error must be reported
  // once, with its full text.
  for (const auto& l : log.lines())
    if (l.text.starts_with("qav----> Login Error:")) {
      ++lines;
      EXPECT_EQ(l.text, "qav----> Login Error:40301 message:用户取消了授权");
    }
  EXPECT_EQ(lines, 1);
  EXPECT_TRUE(log.contains("qav----> 当前未登录"));
  EXPECT_TRUE(log.contains("qav----> duzUriz.ObjectId 0000"));
  // The failure is also logged as an unhandled error, apart from the login line counted above.
  EXPECT_TRUE(log.contains(LogLevel::Error, "未处理的错误 (OnLoginClicked)"));
  // Entry is the verdict's alone: 500 by default.
  EXPECT_FALSE(tipShown());
  EXPECT_FALSE(host->engine().quitRequested());
}

TEST_F(SdkTest, ALoginLogsTheUserWithItsTokenMasked) {
  // The two ways to end up with a user: signing in during start-up, and being signed in from the
  // start. Both log lines that could carry the token.
  for (const char* answers : {"signed-out,login", "signed-in"}) {
    SCOPED_TRACE(answers);
    Sdk::isInitSdk = false;
    install(vendor::StoreAnswers::parse(answers), {}, {});
    LogCapture log;
    start("sdk_taptap");
    frames(20);
    for (const auto& l : log.lines()) {
      // No line holds more than four characters of a token in the clear.
      EXPECT_EQ(l.text.find("sessionToken=") != std::string::npos &&
                    l.text.find("sessionToken=****") == std::string::npos,
                false)
          << l.text;
    }
    if (std::string(answers) == "signed-in") {
      EXPECT_FALSE(log.contains("qav----> 当前未登录"));
      // With a user already there, the store is asked for the token and the profile only, and no
      // login call is made.
      EXPECT_EQ(store->calls(), (std::vector<std::string>{"init", "accessToken", "profile"}));
    } else {
      EXPECT_TRUE(log.contains("qav----> duzUriz.ObjectIduser64f0a1b2c3d41"));
      // The text stops inside the masked part, so the few characters left readable at the end are
      // not compared here.
      EXPECT_TRUE(log.contains(
          "login Success:StoreUser{objectId=user64f0a1b2c3d41, nickname=玩家1, guest=False, "
          "sessionToken=****************************"));
    }
  }
}

}  // namespace
}  // namespace uc
