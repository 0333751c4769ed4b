// The account test screen: seven buttons exercise the store's account service (login,
// guest login, logout, the session token, the object id, the test qualification) and
// a label shows each result; Back loads the first scene. Not part of the game's flow.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/object.h"

namespace uc {

class LoginScene final : public ScriptOf<LoginScene> {
 public:
  LoginScene() = default;
  LoginScene(const LoginScene& o);
  std::string_view typeName() const override { return "LoginScene"; }
  void fields(FieldVisitor& v) override;
  // Binds each button's click to its handler, in the order of the fields.
  void onStart() override;

  UiRect *login = nullptr, *loginout = nullptr, *sessionToken = nullptr, *objectId = nullptr,
         *bonfireTest = nullptr, *back = nullptr, *guestLogin = nullptr;
  UiObject* label = nullptr;

  void OnLoginClicked();
  void OnLoginOutClicked();
  void GetSessionToken();
  void GetObjectId();
  void OnBonfireTestClicked();
  void OnBackClicked();
  void GuestLogin();

 private:
  // What an answer arriving after this script is gone must not touch.
  struct Shown {
    UiText* label = nullptr;
    void show(const std::string& text) const;
  };
  std::shared_ptr<Shown> shown_ = std::make_shared<Shown>();
};

}  // namespace uc
