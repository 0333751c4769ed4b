// The store's SDK as the game calls it (configuration, start-up, store login, the
// account service) with its play-time compliance kit, and our stand-ins for both.
// Every asynchronous answer comes to its callback on the main thread of the engine
// that asked (answer.h); an engine gone by then gets nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/vendor/answer.h"

namespace uc::vendor {

// An error of a vendor call: either the store SDK's own kind, carrying a code and a
// message, or any other error, carrying its message only.
struct SdkError {
  bool storeKind = false;
  int code = 0;
  std::string message;
  // The error's text form: "StoreError(<code>): <message>" for the store's own
  // kind, the message for any other.
  std::string text() const;
};

// A value or the error that came instead.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(SdkError error) : v_(std::move(error)) {}
  bool ok() const { return v_.index() == 0; }
  const T& value() const { return std::get<0>(v_); }
  const SdkError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, SdkError> v_;
};
template <class T>
using Then = std::function<void(const Result<T>&)>;

enum class StoreRegion { China, Global };

// What the configuration builder makes.
struct StoreConfig {
  std::string clientId, clientToken, serverUrl;
  StoreRegion region = StoreRegion::China;
};

// A signed-in account. The session token is a secret: toString masks it, and nothing
// of ours writes it in the clear.
struct StoreUser {
  std::string objectId;
  std::string nickname;
  bool guest = false;
  std::string sessionToken;
  // The account service's text form of the record, the token masked.
  std::string toString() const;
};

// The store login's access token: a secret, used by the SDK, never shown.
struct StoreAccessToken {
  std::string kid, macKey;
};

// The store account the device is signed in to.
struct StoreProfile {
  std::string openid;
  std::string name;
};

class StoreSdk {
 public:
  virtual ~StoreSdk() = default;
  virtual void init(const StoreConfig& config) = 0;
  // Store login: the access token, then the profile; both fail when the device is
  // not signed in to the store. The token's content is never shown.
  virtual void getAccessToken(Then<StoreAccessToken> then) = 0;
  virtual void fetchProfile(Then<StoreProfile> then) = 0;
  // Store login: whether this account takes part in the store's test (the "bonfire").
  virtual void getTestQualification(Then<bool> then) = 0;
  // The account service.
  virtual void loginWithStore(std::vector<std::string> permissions, Then<StoreUser> then) = 0;
  virtual void guestLogin(Then<StoreUser> then) = 0;
  // Not awaited: the user is gone when it returns.
  virtual void logout() = 0;
  // The signed-in user, or none.
  virtual void currentUser(Then<std::optional<StoreUser>> then) = 0;
};

// The play-time compliance kit for minors.
class ComplianceKit {
 public:
  struct Config {
    std::string gameId;
    bool useStoreLogin = true;
    bool showSwitchAccount = false;
  };
  using Callback = std::function<void(int code, const std::string& message)>;
  static constexpr int kMayPlay = 500;

  virtual ~ComplianceKit() = default;
  // `callback` hears every verdict, on the main thread.
  virtual void init(const Config& config, Callback callback) = 0;
  // Starts compliance for an identity; its verdict comes through the callback.
  virtual void startup(const std::string& identity) = 0;
  virtual int ageRange() = 0;
  virtual void enterGame() = 0;
};

// What the store stand-in answers, as a comma list of words (UC_STORE, --store):
// "signed-in" / "signed-out" (the device's store login: access token and profile
// succeed or fail), "login" / "login-fail" / "login-error" (the account login
// succeeds, fails with the store's own error, or fails with another error),
// "guest" / "guest-fail", "qualified" / "unqualified" / "qualification-fail",
// "delay=S" (seconds before each answer, in the window). Defaults: signed-out,
// login, guest, qualified, delay=0.3.
struct StoreAnswers {
  enum class Login { Ok, StoreError, OtherError };
  enum class Qualification { Yes, No, Fails };
  bool signedIn = false;
  Login login = Login::Ok;
  bool guestOk = true;
  Qualification qualification = Qualification::Yes;
  double delay = 0.3;

  // Unknown or bad words are named in `error` and leave the defaults for their slot.
  static StoreAnswers parse(std::string_view text, std::string* error = nullptr);
};

// What the compliance stand-in answers (UC_ANTI, --anti): a verdict code (500 lets
// the player in), "age=N" (the age range read after the start), "delay=S". Defaults:
// 500, age=18, delay=1.
struct ComplianceAnswers {
  int code = ComplianceKit::kMayPlay;
  int age = 18;
  double delay = 1.0;
  static ComplianceAnswers parse(std::string_view text, std::string* error = nullptr);
  // The message that comes with a code.
  static std::string messageFor(int code);
};

// The store stand-in. Calls before init fail with the store's own error.
class StandInStore final : public StoreSdk {
 public:
  explicit StandInStore(StoreAnswers answers = {}) : answers_(answers) {}
  void init(const StoreConfig& config) override;
  void getAccessToken(Then<StoreAccessToken> then) override;
  void fetchProfile(Then<StoreProfile> then) override;
  void getTestQualification(Then<bool> then) override;
  void loginWithStore(std::vector<std::string> permissions, Then<StoreUser> then) override;
  void guestLogin(Then<StoreUser> then) override;
  void logout() override;
  void currentUser(Then<std::optional<StoreUser>> then) override;

  void setAnswers(StoreAnswers answers) { answers_ = answers; }
  void flush() { threads_.flush(); }
  void holdAnswers(bool held) { threads_.hold(held); }
  // For tests: the configuration given, and every call in order ("init",
  // "accessToken", "profile", "login", "guest", "logout", "currentUser", "qualification").
  const std::optional<StoreConfig>& config() const { return config_; }
  const std::vector<std::string>& calls() const { return calls_; }

  static constexpr int kNotInitialised = 1;
  static constexpr int kLoginRefused = 40301;

 private:
  template <class T>
  void answer(Result<T> r, Then<T> then);
  bool refuseBeforeInit(const char* call, std::function<void(const SdkError&)> fail);
  StoreUser makeUser(bool guest);

  StoreAnswers answers_;
  std::optional<StoreConfig> config_;
  std::optional<StoreUser> user_;  // the signed-in account, when the answer has come
  int made_ = 0;                   // accounts made so far, for their ids and tokens
  std::vector<std::string> calls_;
  AnswerThreads threads_;  // last: joined before the rest goes
};

// The compliance stand-in: the verdict the answers name comes later, through the
// callback given at init.
class StandInCompliance final : public ComplianceKit {
 public:
  explicit StandInCompliance(ComplianceAnswers answers = {}) : answers_(answers) {}
  void init(const Config& config, Callback callback) override;
  void startup(const std::string& identity) override;
  int ageRange() override;
  void enterGame() override;

  void setAnswers(ComplianceAnswers answers) { answers_ = answers; }
  void flush() { threads_.flush(); }
  void holdAnswers(bool held) { threads_.hold(held); }
  // For tests.
  const std::optional<Config>& config() const { return config_; }
  // Every identity started for, in order.
  const std::vector<std::string>& startedFor() const { return startedFor_; }
  // Engine time of the last start (below 0 before any).
  double startedAt() const { return startedAt_; }
  bool entered() const { return entered_; }
  int ageReads() const { return ageReads_; }

 private:
  ComplianceAnswers answers_;
  std::optional<Config> config_;
  std::shared_ptr<Callback> callback_;
  std::vector<std::string> startedFor_;
  double startedAt_ = -1;
  bool entered_ = false;
  int ageReads_ = 0;
  AnswerThreads threads_;  // last: joined before the rest goes
};

// The process's store SDK and compliance kit: stand-ins answering as UC_STORE and
// UC_ANTI say until others are installed (null: back to the stand-in).
StoreSdk& storeSdk();
void setStoreSdk(std::shared_ptr<StoreSdk> sdk);
ComplianceKit& complianceKit();
void setComplianceKit(std::shared_ptr<ComplianceKit> kit);

}  // namespace uc::vendor
