/*
 * Connects the buttons of an account test screen to store calls and writes each outcome to one
 * label. onStart finds the label's text and binds the buttons; a click then runs a handler, which
 * starts a store call and shows the answer from its callback. Those callbacks hold only a weak
 * reference to the shared label holder, so an answer that arrives after the script is gone finds
 * nothing to write to.
 */
#include "platform/login_scene.h"

#include <functional>
#include <utility>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/scene.h"
#include "frame/qav_touch.h"
#include "platform/vendor/store_sdk.h"

namespace uc {

UC_REGISTER_COMPONENT(LoginScene);

namespace {
constexpr const char* kNoUser = "当前没有登录的用户";
}  // namespace

// shown_ is not copied: its default initializer gives the copy a holder of its own, whose label
// stays null until the copy's onStart runs.
LoginScene::LoginScene(const LoginScene& o) : ScriptOf<LoginScene>(o) { copyFields(*this, o); }

void LoginScene::fields(FieldVisitor& v) {
  UC_FIELDS(v, login, loginout, sessionToken, objectId, bonfireTest, back, guestLogin, label);
}

void LoginScene::Shown::show(const std::string& text) const {
  if (label) label->setText(text);
}

void LoginScene::onStart() {
  // A missing label is logged but does not stop the binding below; show then ignores the text.
  shown_->label = label ? label->get<UiText>() : nullptr;
  if (!shown_->label) EngineLog::error("LoginScene: no label with a text on " + object().path());
  const std::pair<UiRect*, void (LoginScene::*)()> bindings[] = {
      {login, &LoginScene::OnLoginClicked},
      {loginout, &LoginScene::OnLoginOutClicked},
      {sessionToken, &LoginScene::GetSessionToken},
      {objectId, &LoginScene::GetObjectId},
      {bonfireTest, &LoginScene::OnBonfireTestClicked},
      {back, &LoginScene::OnBackClicked},
      {guestLogin, &LoginScene::GuestLogin},
  };
  // Not a structured binding: clang 14 (the web build's) cannot capture one.
  for (const auto& binding : bindings) {
    if (!binding.first) {
      EngineLog::error("LoginScene: a button is not set on " + object().path());
      continue;
    }
    // The handler pointer is captured by value because the bindings array ends with onStart.
    QavButton::addButton(binding.first, [this, handler = binding.second] { (this->*handler)(); });
  }
}

void LoginScene::OnLoginClicked() {
  std::weak_ptr<Shown> shown = shown_;
  // The outcome is logged even when the screen is gone; only the label update depends on the lock.
  vendor::storeSdk().loginWithStore({}, [shown](const vendor::Result<vendor::StoreUser>& r) {
    auto s = shown.lock();
    if (r.ok()) {
      const std::string text = "login Success:" + r.value().toString();
      EngineLog::info(text);
      if (s) s->show(text);
      return;
    }
    const vendor::SdkError& e = r.error();
    // Store errors show code and message separately, for example "Login Error:5 message:denied";
    // others use the error's own text.
    const std::string text = e.storeKind
                                 ? "Login Error:" + std::to_string(e.code) + " message:" + e.message
                                 : "Login Error:" + e.text();
    if (s) s->show(text);
    // Not caught here: the engine's log reports it.
    EngineLog::error("未处理的错误 (OnLoginClicked): " + e.text());
  });
}

void LoginScene::GuestLogin() {
  std::weak_ptr<Shown> shown = shown_;
  vendor::storeSdk().guestLogin([shown](const vendor::Result<vendor::StoreUser>& r) {
    if (auto s = shown.lock())
      s->show(r.ok() ? "Guest Login Success: " + r.value().toString()
                     : "Guest Login failed:" + r.error().message);
  });
}

void LoginScene::OnLoginOutClicked() {
  vendor::storeSdk().logout();
  // Shown at once, as logout is called without a callback to wait for.
  shown_->show("Login Out");
}

namespace {

// The current user, then something read from it; a missing user is a failure.
void withUser(std::weak_ptr<void> alive,
              std::function<void(const vendor::StoreUser*, const std::string& error)> then) {
  // The weak_ptr<void> lets this free function test the lifetime of Shown, a private type it
  // cannot name. Once that has expired, `then` is not called at all.
  vendor::storeSdk().currentUser(
      [alive, then](const vendor::Result<std::optional<vendor::StoreUser>>& r) {
        if (alive.expired()) return;
        if (!r.ok()) return then(nullptr, r.error().message);
        if (!r.value()) return then(nullptr, kNoUser);
        // The pointer refers into the result r, so `then` must use it during the call and not keep
        // it.
        then(&*r.value(), "");
      });
}

}  // namespace

void LoginScene::GetSessionToken() {
  std::weak_ptr<Shown> shown = shown_;
  withUser(shown_, [shown](const vendor::StoreUser* u, const std::string& error) {
    if (auto s = shown.lock())
      s->show(u ? "sessionToken:" + vendor::maskToken(u->sessionToken)
                : "sessionToken error:" + error);
  });
}

void LoginScene::GetObjectId() {
  std::weak_ptr<Shown> shown = shown_;
  withUser(shown_, [shown](const vendor::StoreUser* u, const std::string& error) {
    if (auto s = shown.lock()) s->show(u ? "ObjectId:" + u->objectId : "ObjectId error:" + error);
  });
}

void LoginScene::OnBonfireTestClicked() {
  std::weak_ptr<Shown> shown = shown_;
  vendor::storeSdk().getTestQualification([shown](const vendor::Result<bool>& r) {
    // "False" is a successful answer, while a failed request takes the error branch. The
    // std::string is needed because two C strings cannot be joined with +.
    if (auto s = shown.lock())
      s->show(r.ok() ? std::string("篝火测试:") + (r.value() ? "True" : "False")
                     : "篝火测试 error:" + r.error().message);
  });
}

void LoginScene::OnBackClicked() {
  if (Engine* e = Engine::current()) e->loadScene(0);
}

}  // namespace uc
