// The SDK start-up script: the scene that carries it brings up, once per process,
// the rewarded-video advert SDK and, by the platform chosen in its settings, the
// store SDK with login and play-time compliance (TapTap), the 3839 compliance SDK, or
// nothing more (4399). Compliance that lets the player in hides the element "tip";
// a refusal quits the app.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/object.h"
#include "platform/vendor/union_fcm.h"

namespace uc {

enum class Platform { TapTap = 0, _3839 = 1, _4399 = 2 };

// The platform's name in scene files and on the command line ("TapTap", "_3839",
// "_4399"); false for any other text.
bool platformFromName(std::string_view name, Platform& out);
const char* platformName(Platform p);

// The local time an identity is made from.
struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
};

class Sdk final : public ScriptOf<Sdk> {
 public:
  Sdk();
  Sdk(const Sdk& o);
  std::string_view typeName() const override { return "Sdk"; }
  void fields(FieldVisitor& v) override;
  void onStart() override;
  void onFrame(float dt) override;
  double dueIn() const override;

  // Settings, filled in the scene.
  std::string gromoreAppID, gromoreAdID;
  std::string taptapClientID, taptapToken, taptapServerUrl;
  std::string id_3839;
  Platform platform = Platform::_3839;

  // The start-up has run in this process.
  static bool isInitSdk;
  // The identity handed to compliance; the login flow writes it too.
  const std::string& userIdentifier() const { return state_->userIdentifier; }

  // Hides the element registered as "tip".
  static void loginOk();
  void InitTapSdk();
  void OnLoginClicked();
  void StartAnti();
  void InitSDK();
  // The compliance kit's verdict: 500 lets the player in, any other code quits.
  static void onCompliance(int code, const std::string& message);

  // Where the clock comes from (tests set it); the real local time by default.
  static std::function<LocalTime()> localTime;
  // The identity made from a time: its parts in plain decimal, no separators.
  static std::string identityFrom(const LocalTime& t);
  // When set, replaces the platform of every scene's settings (undercover --platform).
  static std::optional<Platform> platformOverride;

  static constexpr float kAntiWait = 0.1f;

 private:
  struct State {
    std::string userIdentifier = "玩家的唯一标识";
  };
  // Shared with the login flow, whose answers may come after this script is gone.
  std::shared_ptr<State> state_ = std::make_shared<State>();
  // The timed compliance sequence: its next step (0: not running) and when it is due.
  int antiStep_ = 0;
  double antiDueAt_ = 0;
};

// The 3839 SDK's listener: a user lets the player in, 2003 and 2005 quit, any other
// failure lets the player in.
class UnionFcmListenerProxy final : public vendor::UnionFcmListener {
 public:
  void OnSucceed(const vendor::UnionUser* user) override;
  void OnFailed(int code, const std::string& message) override;
};

}  // namespace uc
