// The 3839 store's play-time compliance SDK as the game calls it, and our stand-in.
// The listener hears the verdict on the main thread of the engine that asked
// (answer.h); an engine gone by then gets nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/vendor/answer.h"

namespace uc::vendor {

// The SDK's user record.
struct UnionUser {
  std::string userId;
  std::string nickname;
};

// The SDK's listener base: exactly one of the two is called with the verdict.
class UnionFcmListener {
 public:
  virtual ~UnionFcmListener() = default;
  // `user` is the signed-in user, or null when there is none.
  virtual void OnSucceed(const UnionUser* user) = 0;
  virtual void OnFailed(int code, const std::string& message) = 0;
};

class UnionFcmSdk {
 public:
  static constexpr int kPortrait = 1;
  virtual ~UnionFcmSdk() = default;
  virtual void init(const std::string& gameId, int orientation,
                    std::shared_ptr<UnionFcmListener> listener) = 0;
};

// What the stand-in answers (UC_3839, --3839): "user" (success with a user), "nouser"
// (success without one), or a failure code (2003 and 2005 refuse play), and "delay=S".
// Defaults: user, delay=1.
struct UnionFcmAnswers {
  enum class Kind { User, NoUser, Failure };
  Kind kind = Kind::User;
  int code = 0;
  double delay = 1.0;
  static UnionFcmAnswers parse(std::string_view text, std::string* error = nullptr);
};

class StandInUnionFcm final : public UnionFcmSdk {
 public:
  explicit StandInUnionFcm(UnionFcmAnswers answers = {}) : answers_(answers) {}
  void init(const std::string& gameId, int orientation,
            std::shared_ptr<UnionFcmListener> listener) override;
  void setAnswers(UnionFcmAnswers answers) { answers_ = answers; }
  void flush() { threads_.flush(); }
  void holdAnswers(bool held) { threads_.hold(held); }
  // For tests: what init was given (empty before).
  const std::optional<std::string>& gameId() const { return gameId_; }
  int orientation() const { return orientation_; }

 private:
  UnionFcmAnswers answers_;
  std::optional<std::string> gameId_;
  int orientation_ = 0;
  AnswerThreads threads_;  // last: joined before the rest goes
};

// The process's 3839 SDK: a stand-in answering as UC_3839 says until another is
// installed (null: back to the stand-in).
UnionFcmSdk& unionFcm();
void setUnionFcm(std::shared_ptr<UnionFcmSdk> sdk);

}  // namespace uc::vendor
