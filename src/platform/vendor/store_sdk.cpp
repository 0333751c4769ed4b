#include "platform/vendor/store_sdk.h"

#include <charconv>
#include <cstdlib>

#include "engine/log.h"
#include "engine/scene.h"

namespace uc::vendor {

std::string SdkError::text() const {
  if (storeKind) return "StoreError(" + std::to_string(code) + "): " + message;
  return message;
}

std::string StoreUser::toString() const {
  return "StoreUser{objectId=" + objectId + ", nickname=" + nickname +
         ", guest=" + (guest ? "True" : "False") + ", sessionToken=" + maskToken(sessionToken) +
         "}";
}

namespace {

void addBad(std::string* error, std::string_view w) {
  if (!error) return;
  if (!error->empty()) *error += ", ";
  *error += std::string(w);
}

bool intWord(std::string_view w, int& v) {
  const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
  return r.ec == std::errc{} && r.ptr == w.data() + w.size();
}

double engineTime() {
  Engine* e = Engine::current();
  return e ? e->time().time : 0.0;
}

}  // namespace

StoreAnswers StoreAnswers::parse(std::string_view text, std::string* error) {
  StoreAnswers a;
  for (std::string_view w : answerWords(text)) {
    bool bad = false;
    if (w == "signed-in")
      a.signedIn = true;
    else if (w == "signed-out")
      a.signedIn = false;
    else if (w == "login")
      a.login = Login::Ok;
    else if (w == "login-fail")
      a.login = Login::StoreError;
    else if (w == "login-error")
      a.login = Login::OtherError;
    else if (w == "guest")
      a.guestOk = true;
    else if (w == "guest-fail")
      a.guestOk = false;
    else if (w == "qualified")
      a.qualification = Qualification::Yes;
    else if (w == "unqualified")
      a.qualification = Qualification::No;
    else if (w == "qualification-fail")
      a.qualification = Qualification::Fails;
    else if (!delayWord(w, a.delay, bad) || bad)
      addBad(error, w);
  }
  return a;
}

ComplianceAnswers ComplianceAnswers::parse(std::string_view text, std::string* error) {
  ComplianceAnswers a;
  for (std::string_view w : answerWords(text)) {
    bool bad = false;
    int n = 0;
    if (intWord(w, n))
      a.code = n;
    else if (w.starts_with("age=") && intWord(w.substr(4), n) && n >= 0)
      a.age = n;
    else if (!delayWord(w, a.delay, bad) || bad)
      addBad(error, w);
  }
  return a;
}

std::string ComplianceAnswers::messageFor(int code) {
  switch (code) {
    case ComplianceKit::kMayPlay: return "可以进入游戏";
    case 1000: return "需要重新登录";
    case 1030: return "未成年人当前不在可玩时段";
    case 1050: return "今日游戏时长已用完";
    case 9002: return "实名认证窗口被关闭";
    default: return "防沉迷未通过";
  }
}

// --- store -----------------------------------------------------------------------

template <class T>
void StandInStore::answer(Result<T> r, Then<T> then) {
  if (!then) return;
  threads_.later(
      currentAnswerQueue(), [then = std::move(then), r = std::move(r)] { then(r); },
      answers_.delay);
}

bool StandInStore::refuseBeforeInit(const char* call, std::function<void(const SdkError&)> fail) {
  calls_.emplace_back(call);
  if (config_) return false;
  notice(std::string("商店替身: 未初始化, 拒绝 ") + call);
  fail(SdkError{true, kNotInitialised, "SDK 未初始化"});
  return true;
}

StoreUser StandInStore::makeUser(bool guest) {
  ++made_;
  StoreUser u;
  u.guest = guest;
  u.objectId = (guest ? "guest" : "user") + std::string("64f0a1b2c3d4") + std::to_string(made_);
  u.nickname = guest ? "游客" + std::to_string(made_) : "玩家" + std::to_string(made_);
  // A fixed sequence, so that replays log the same masked tails.
  unsigned x = 2463534242u + static_cast<unsigned>(made_) * 2654435761u;
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int i = 0; i < 32; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    u.sessionToken += kDigits[x % 36];
  }
  return u;
}

void StandInStore::init(const StoreConfig& config) {
  calls_.emplace_back("init");
  config_ = config;
  EngineLog::info("商店替身: 已初始化, client id \"" + config.clientId + "\"");
}

void StandInStore::getAccessToken(Then<StoreAccessToken> then) {
  if (refuseBeforeInit("accessToken",
                       [&](const SdkError& e) { answer<StoreAccessToken>(e, then); }))
    return;
  notice(answers_.signedIn ? "商店替身: 设备已登录商店" : "商店替身: 设备未登录商店");
  if (answers_.signedIn)
    answer<StoreAccessToken>(StoreAccessToken{"kid-stand-in", "mac-stand-in"}, std::move(then));
  else
    answer<StoreAccessToken>(SdkError{false, 0, "未登录商店, 没有访问令牌"}, std::move(then));
}

void StandInStore::fetchProfile(Then<StoreProfile> then) {
  if (refuseBeforeInit("profile", [&](const SdkError& e) { answer<StoreProfile>(e, then); }))
    return;
  if (answers_.signedIn)
    answer<StoreProfile>(StoreProfile{"openid-64f0a1b2c3d4", "商店玩家"}, std::move(then));
  else
    answer<StoreProfile>(SdkError{false, 0, "未登录商店, 没有资料"}, std::move(then));
}

void StandInStore::getTestQualification(Then<bool> then) {
  if (refuseBeforeInit("qualification", [&](const SdkError& e) { answer<bool>(e, then); })) return;
  switch (answers_.qualification) {
    case StoreAnswers::Qualification::Yes:
      notice("商店替身: 有测试资格");
      answer<bool>(true, std::move(then));
      break;
    case StoreAnswers::Qualification::No:
      notice("商店替身: 没有测试资格");
      answer<bool>(false, std::move(then));
      break;
    case StoreAnswers::Qualification::Fails:
      notice("商店替身: 测试资格查询失败");
      answer<bool>(SdkError{true, 500, "测试资格查询失败"}, std::move(then));
      break;
  }
}

void StandInStore::loginWithStore(std::vector<std::string>, Then<StoreUser> then) {
  if (refuseBeforeInit("login", [&](const SdkError& e) { answer<StoreUser>(e, then); })) return;
  switch (answers_.login) {
    case StoreAnswers::Login::Ok: {
      user_ = makeUser(false);
      notice("商店替身: 登录成功 " + user_->objectId);
      answer<StoreUser>(*user_, std::move(then));
      break;
    }
    case StoreAnswers::Login::StoreError:
      notice("商店替身: 登录失败 code " + std::to_string(kLoginRefused));
      answer<StoreUser>(SdkError{true, kLoginRefused, "用户取消了授权"}, std::move(then));
      break;
    case StoreAnswers::Login::OtherError:
      notice("商店替身: 登录出错");
      answer<StoreUser>(SdkError{false, 0, "网络连接中断"}, std::move(then));
      break;
  }
}

void StandInStore::guestLogin(Then<StoreUser> then) {
  if (refuseBeforeInit("guest", [&](const SdkError& e) { answer<StoreUser>(e, then); })) return;
  if (answers_.guestOk) {
    user_ = makeUser(true);
    notice("商店替身: 游客登录成功 " + user_->objectId);
    answer<StoreUser>(*user_, std::move(then));
  } else {
    notice("商店替身: 游客登录失败");
    answer<StoreUser>(SdkError{true, 40302, "游客登录暂不可用"}, std::move(then));
  }
}

void StandInStore::logout() {
  calls_.emplace_back("logout");
  user_.reset();
  notice("商店替身: 已退出登录");
}

void StandInStore::currentUser(Then<std::optional<StoreUser>> then) {
  if (refuseBeforeInit("currentUser",
                       [&](const SdkError& e) { answer<std::optional<StoreUser>>(e, then); }))
    return;
  answer<std::optional<StoreUser>>(user_, std::move(then));
}

// --- compliance --------------------------------------------------------------------

void StandInCompliance::init(const Config& config, Callback callback) {
  config_ = config;
  callback_ = std::make_shared<Callback>(std::move(callback));
  EngineLog::info("防沉迷替身: 已初始化, game id \"" + config.gameId + "\"");
}

void StandInCompliance::startup(const std::string& identity) {
  startedFor_.push_back(identity);
  startedAt_ = engineTime();
  if (!callback_) {
    EngineLog::warn("防沉迷替身: startup before init; no verdict");
    return;
  }
  const int code = answers_.code;
  const std::string message = ComplianceAnswers::messageFor(code);
  notice("防沉迷替身: code " + std::to_string(code) + " " + message +
         (code == kMayPlay ? "" : ", 游戏将退出"));
  threads_.later(
      currentAnswerQueue(), [cb = callback_, code, message] { (*cb)(code, message); },
      answers_.delay);
}

int StandInCompliance::ageRange() {
  ++ageReads_;
  return answers_.age;
}

void StandInCompliance::enterGame() { entered_ = true; }

// --- the process's SDKs ------------------------------------------------------------

namespace {

template <class Parse>
auto fromEnvironment(const char* name, const char* words, Parse parse) {
  const char* env = std::getenv(name);
  std::string bad;
  auto a = parse(env ? env : "", &bad);
  if (!bad.empty()) EngineLog::warn(std::string(name) + ": unknown words (" + words + "): " + bad);
  return a;
}

std::shared_ptr<StoreSdk>& installedStore() {
  static std::shared_ptr<StoreSdk> sdk;
  return sdk;
}
std::shared_ptr<ComplianceKit>& installedKit() {
  static std::shared_ptr<ComplianceKit> kit;
  return kit;
}

}  // namespace

StoreSdk& storeSdk() {
  auto& sdk = installedStore();
  if (!sdk)
    sdk = std::make_shared<StandInStore>(fromEnvironment(
        "UC_STORE",
        "signed-in, signed-out, login, login-fail, login-error, guest, guest-fail, qualified, "
        "unqualified, qualification-fail, delay=S",
        StoreAnswers::parse));
  return *sdk;
}
void setStoreSdk(std::shared_ptr<StoreSdk> sdk) { installedStore() = std::move(sdk); }

ComplianceKit& complianceKit() {
  auto& kit = installedKit();
  if (!kit)
    kit = std::make_shared<StandInCompliance>(
        fromEnvironment("UC_ANTI", "a code, age=N, delay=S", ComplianceAnswers::parse));
  return *kit;
}
void setComplianceKit(std::shared_ptr<ComplianceKit> kit) { installedKit() = std::move(kit); }

}  // namespace uc::vendor
