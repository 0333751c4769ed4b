/*
 * Brings up the advert SDK once per process, then follows the compliance path of the chosen
 * platform. For TapTap, onStart arms a small timer that onFrame advances: the login request goes
 * out first, and the identity is handed to the compliance kit one wait later. The login answers
 * and StartAnti write the same shared identity, so whichever runs last decides what
 * userIdentifier() returns. Verdicts from either compliance SDK end in hiding "tip" or in quitting
 * the engine.
 */
#include "platform/sdk.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/save_file.h"
#include "engine/scene.h"
#include "platform/vendor/reward_ad.h"
#include "platform/vendor/store_sdk.h"
#include "scene/qav.h"

namespace uc {

UC_REGISTER_COMPONENT(Sdk);

bool Sdk::isInitSdk = false;
std::optional<Platform> Sdk::platformOverride;

namespace {

// StartAnti reads and writes the identity under this key, so changing it would give existing
// players a new identity.
constexpr const char* kIdentityPref = "userIdentifier";
// A wait is over at the first frame whose clock reaches it; the tolerance absorbs
// the rounding of summed frame steps.
constexpr double kClockSlack = 1e-4;

LocalTime realLocalTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // std::tm counts years from 1900 and months from 0, hence the two offsets; the milliseconds come
  // from the same `now`, so they belong to the same second.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,          tm.tm_hour,
          tm.tm_min,         tm.tm_sec,     static_cast<int>(ms)};
}

double engineTime() {
  Engine* e = Engine::current();
  return e ? e->time().time : 0.0;
}

void quitFor(const std::string& verdict) {
  // Never a silent quit: the log says which verdict closed the game.
  EngineLog::warn("防沉迷拒绝进入 (" + verdict + "), 游戏退出");
  if (Engine* e = Engine::current()) e->quit();
}

// An error that leaves an asynchronous flow unhandled: the engine's log reports it.
void unhandled(const char* flow, const vendor::SdkError& e) {
  EngineLog::error(std::string("未处理的错误 (") + flow + "): " + e.text());
}

}  // namespace

std::function<LocalTime()> Sdk::localTime = realLocalTime;

// `out` is written only on a match, so a caller's earlier value survives an unknown name; fields()
// relies on this.
bool platformFromName(std::string_view name, Platform& out) {
  if (name == "TapTap")
    out = Platform::TapTap;
  else if (name == "_3839")
    out = Platform::_3839;
  else if (name == "_4399")
    out = Platform::_4399;
  else
    return false;
  return true;
}

const char* platformName(Platform p) {
  switch (p) {
    case Platform::TapTap: return "TapTap";
    case Platform::_3839: return "_3839";
    case Platform::_4399: return "_4399";
  }
  return "?";
}

Sdk::Sdk() = default;

// The copy gets a State of its own, so a login started by the original can't write into it. The
// timer members are left at their defaults: a copy starts with no sequence running.
Sdk::Sdk(const Sdk& o)
    : ScriptOf<Sdk>(o),
      gromoreAppID(o.gromoreAppID),
      gromoreAdID(o.gromoreAdID),
      taptapClientID(o.taptapClientID),
      taptapToken(o.taptapToken),
      taptapServerUrl(o.taptapServerUrl),
      id_3839(o.id_3839),
      platform(o.platform),
      state_(std::make_shared<State>(*o.state_)) {}

void Sdk::fields(FieldVisitor& v) {
  v.field("gromoreAppID", gromoreAppID);
  v.field("gromoreAdID", gromoreAdID);
  v.field("taptapClientID", taptapClientID);
  v.field("taptapToken", taptapToken);
  v.field("taptapServerUrl", taptapServerUrl);
  v.field("id_3839", id_3839);
  // The platform travels as text: the visitor is given the current name, may replace it, and the
  // result is parsed back. An unknown name is reported and leaves `platform` unchanged.
  std::string name = platformName(platform);
  v.field("platform", name);
  if (!platformFromName(name, platform))
    v.fail("platform", "must be \"TapTap\", \"_3839\" or \"_4399\"");
}

// Parts are not zero-padded: 2024-01-02 03:04:05.006 becomes "2024123456".
std::string Sdk::identityFrom(const LocalTime& t) {
  std::string s;
  for (int part : {t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond})
    s += std::to_string(part);
  return s;
}

void Sdk::onStart() {
  Engine* e = Engine::current();
  const std::string scene = e && e->activeScene() ? e->activeScene()->name() : "";
  EngineLog::info("qav----> Sdk Start");
  EngineLog::info("qav----> 进入场景 " + scene);
  // Later scenes with this script stop here, before the platform switch, so the timed sequence is
  // armed at most once while the flag stays set.
  if (isInitSdk) return;

  vendor::RewardVideoAd& ad = vendor::rewardVideoAd();
  // The ids go in before "msdk_init" is dispatched; one advert id fills all three slots.
  ad.setAppId(gromoreAppID);
  ad.setRewardSlotIds(gromoreAdID, gromoreAdID, gromoreAdID);
  isInitSdk = true;
  EngineLog::info("初始化 sdk");
  ad.dispatch("msdk_init");
  ad.dispatch(qav::_adString);

  Platform p = platform;
  if (platformOverride && *platformOverride != p) {
    EngineLog::warn(std::string("platform ") + platformName(*platformOverride) +
                    " from the command line, in place of the scene's " + platformName(p));
    p = *platformOverride;
  }
  switch (p) {
    case Platform::TapTap:
      InitTapSdk();
      // InitAnti, step 1 at once; the rest is advanced once a frame.
      vendor::complianceKit().init({taptapClientID, true, false}, onCompliance);
      // Step 1 was the init above; onFrame takes over at step 2, 0.1 s later on the engine clock.
      antiStep_ = 2;
      antiDueAt_ = engineTime() + kAntiWait;
      break;
    case Platform::_3839: InitSDK(); break;
    case Platform::_4399: break;
  }
}

double Sdk::dueIn() const {
  if (antiStep_ == 0) return kNeverDue;
  return std::max(0.0, antiDueAt_ - kClockSlack - engineTime());
}

void Sdk::onFrame(float) {
  if (antiStep_ == 0 || engineTime() + kClockSlack < antiDueAt_) return;
  if (antiStep_ == 2) {
    OnLoginClicked();  // runs on by itself; not awaited
    antiStep_ = 3;
    // Counted from the frame that ran step 2, not from its due time: if that was due at 5.1 but
    // ran at 5.3, step 3 is due at 5.4. The two steps therefore never run in the same call.
    antiDueAt_ = engineTime() + kAntiWait;
  } else {
    StartAnti();
    antiStep_ = 0;
  }
}

void Sdk::loginOk() { qav::_node("tip", false); }

void Sdk::InitTapSdk() {
  EngineLog::info("qav----> InitTapSdk 0");
  const vendor::StoreConfig config{taptapClientID, taptapToken, taptapServerUrl,
                                   vendor::StoreRegion::China};
  EngineLog::info("qav----> InitTapSdk 1");
  vendor::storeSdk().init(config);
  EngineLog::info("qav----> InitTapSdk 2");
}

void Sdk::onCompliance(int code, const std::string& message) {
  EngineLog::info("qav----> code: " + std::to_string(code) + " error Message: " + message);
  if (code == vendor::ComplianceKit::kMayPlay)
    loginOk();
  else
    quitFor("code " + std::to_string(code) + ": " + message);
}

void Sdk::OnLoginClicked() {
  EngineLog::info("qav----> 已登录");
  // The callbacks hold the state weakly and don't capture `this`: an answer that comes after the
  // script is gone finds nothing to lock and writes nothing.
  std::weak_ptr<State> state = state_;
  // The store account is not at hand: log in through the account service.
  auto accountLogin = [state](const vendor::SdkError& why) {
    EngineLog::info(why.text());
    EngineLog::info("qav----> 当前未登录");
    EngineLog::info("qav----> duzUriz.ObjectId 0000");
    vendor::storeSdk().loginWithStore({}, [state](const vendor::Result<vendor::StoreUser>& r) {
      if (r.ok()) {
        const vendor::StoreUser& user = r.value();
        EngineLog::info("qav----> duzUriz.ObjectId" + user.objectId);
        if (auto s = state.lock()) s->userIdentifier = user.objectId;
        EngineLog::info("login Success:" + user.toString());
        return;
      }
      const vendor::SdkError& e = r.error();
      if (e.storeKind)
        EngineLog::info("qav----> Login Error:" + std::to_string(e.code) + " message:" + e.message);
      else
        EngineLog::info("qav----> Login Error:" + e.text());
      // The failure ends the flow with the identity left as it was; no retry follows.
      unhandled("OnLoginClicked", e);
    });
  };
  // Asks for the token, then the profile. The token only serves as proof of a login here; its
  // value isn't passed on.
  vendor::storeSdk().getAccessToken(
      [state, accountLogin](const vendor::Result<vendor::StoreAccessToken>& token) {
        if (!token.ok()) return accountLogin(token.error());
        vendor::storeSdk().fetchProfile(
            [state, accountLogin](const vendor::Result<vendor::StoreProfile>& profile) {
              if (!profile.ok()) return accountLogin(profile.error());
              // This route stores the profile's openid, while the account login stores the user's
              // objectId.
              if (auto s = state.lock()) s->userIdentifier = profile.value().openid;
            });
      });
}

void Sdk::StartAnti() {
  SaveFile& prefs = SaveFile::shared();
  // The saved identity replaces whatever the state holds, including a login answer that has
  // already come. One that comes later changes the state but neither the saved value nor the
  // identity given to the kit.
  state_->userIdentifier = prefs.getPref(kIdentityPref).value_or("");
  if (state_->userIdentifier.empty()) {
    state_->userIdentifier = identityFrom(localTime());
    // Saved at once, so that later starts find it and don't make another from the clock.
    prefs.setPref(kIdentityPref, state_->userIdentifier);
  }
  vendor::ComplianceKit& kit = vendor::complianceKit();
  kit.startup(state_->userIdentifier);
  (void)kit.ageRange();  // read once; the value is not used
  kit.enterGame();
}

// This path needs no timer: antiStep_ stays 0, and the verdict arrives through the listener proxy,
// which holds no reference to the script.
void Sdk::InitSDK() {
  vendor::unionFcm().init(id_3839, vendor::UnionFcmSdk::kPortrait,
                          std::make_shared<UnionFcmListenerProxy>());
}

void UnionFcmListenerProxy::OnSucceed(const vendor::UnionUser* user) {
  if (user) Sdk::loginOk();
}

// Opposite default to onCompliance: there an unlisted code quits, here it lets the player in.
void UnionFcmListenerProxy::OnFailed(int code, const std::string& message) {
  if (code == 2003 || code == 2005)
    quitFor("3839 code " + std::to_string(code) + ": " + message);
  else
    Sdk::loginOk();
}

}  // namespace uc
