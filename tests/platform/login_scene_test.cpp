// The account test screen of assets/scenes/login.json: each button, tapped through
// the headless pointer, shows its success or failure text on the label.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/headless.h"
#include "engine/log.h"
#include "platform/sdk.h"
#include "platform/vendor/store_sdk.h"

namespace uc {
namespace {

class LoginSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sdk::isInitSdk = true;  // the store is started here, not by the scene's Sdk
    answers("");
    ASSERT_TRUE(host.engine().start("login"));
    host.run(1);
  }
  void TearDown() override {
    store->flush();
    vendor::setStoreSdk(nullptr);
    Sdk::isInitSdk = false;
  }
  void answers(const char* words) {
    if (store) store->flush();
    store = std::make_shared<vendor::StandInStore>(vendor::StoreAnswers::parse(words));
    store->init({"client", "token", "url"});
    vendor::setStoreSdk(store);
  }
  std::string tap(const char* button) {
    UiObject* b = host.engine().activeScene()->find(button);
    EXPECT_NE(b, nullptr) << button;
    if (!b) return {};
    const Vec3 at = b->rect().position();
    host.press(at.x, at.y, 1);
    host.release(at.x, at.y, 2);
    host.run(2);
    store->flush();
    host.run(1);
    return label();
  }
  std::string label() {
    UiObject* l = host.engine().activeScene()->find("label");
    return l && l->get<UiText>() ? l->get<UiText>()->text() : "";
  }
  HeadlessHost host;
  std::shared_ptr<vendor::StandInStore> store;
};

const std::string kStars(28, '*');

TEST_F(LoginSceneTest, EveryButtonShowsItsSuccessText) {
  LogCapture log;
  const std::string loggedIn = tap("loginBtn");
  EXPECT_TRUE(loggedIn.starts_with(
      "login Success:StoreUser{objectId=user64f0a1b2c3d41, nickname=玩家1, guest=False, "
      "sessionToken=" +
      kStars))
      << loggedIn;
  EXPECT_EQ(loggedIn.size(), loggedIn.find(kStars) + kStars.size() + 5);  // 4 kept and "}"
  EXPECT_TRUE(log.contains(LogLevel::Info, loggedIn));
  EXPECT_TRUE(tap("tokenBtn").starts_with("sessionToken:" + kStars));
  EXPECT_EQ(tap("tokenBtn").size(), std::string("sessionToken:").size() + 32);
  EXPECT_EQ(tap("objectIdBtn"), "ObjectId:user64f0a1b2c3d41");
  EXPECT_EQ(tap("bonfireBtn"), "篝火测试:True");
  EXPECT_EQ(tap("logoutBtn"), "Login Out");
  // A guest login, then the object id: the guest's.
  EXPECT_TRUE(tap("guestBtn").starts_with("Guest Login Success: StoreUser{objectId=guest"));
  EXPECT_EQ(tap("objectIdBtn"), "ObjectId:guest64f0a1b2c3d42");
  // No token in the clear in any line.
  for (const auto& l : log.lines()) EXPECT_EQ(l.text.find(kStars + kStars), std::string::npos);
}

TEST_F(LoginSceneTest, EveryButtonShowsItsFailureText) {
  // Nobody signed in, and logout says so at once all the same.
  EXPECT_EQ(tap("logoutBtn"), "Login Out");
  EXPECT_EQ(tap("tokenBtn"), "sessionToken error:当前没有登录的用户");
  EXPECT_EQ(tap("objectIdBtn"), "ObjectId error:当前没有登录的用户");

  answers("login-fail,guest-fail,unqualified");
  {
    LogCapture log;
    EXPECT_EQ(tap("loginBtn"), "Login Error:40301 message:用户取消了授权");
    EXPECT_TRUE(log.contains(LogLevel::Error, "未处理的错误 (OnLoginClicked)"));
  }
  EXPECT_EQ(tap("guestBtn"), "Guest Login failed:游客登录暂不可用");
  EXPECT_EQ(tap("bonfireBtn"), "篝火测试:False");

  answers("login-error,qualification-fail");
  EXPECT_EQ(tap("loginBtn"), "Login Error:网络连接中断");
  EXPECT_EQ(tap("bonfireBtn"), "篝火测试 error:测试资格查询失败");
}

TEST_F(LoginSceneTest, BackLoadsTheFirstSceneAndLateAnswersFindNothing) {
  store->holdAnswers(true);
  UiObject* login = host.engine().activeScene()->find("loginBtn");
  const Vec3 at = login->rect().position();
  host.press(at.x, at.y, 1);
  host.release(at.x, at.y, 2);
  host.run(2);
  tap("backBtn");
  host.run(2);
  EXPECT_EQ(host.engine().activeScene()->name(), host.engine().buildScenes()[0]);
  store->flush();  // the login answers after its screen is gone
  host.run(2);
}

}  // namespace
}  // namespace uc
