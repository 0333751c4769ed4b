#include "platform/vendor/union_fcm.h"

#include <charconv>
#include <cstdlib>
#include <utility>

#include "engine/log.h"

namespace uc::vendor {

UnionFcmAnswers UnionFcmAnswers::parse(std::string_view text, std::string* error) {
  UnionFcmAnswers a;
  for (std::string_view w : answerWords(text)) {
    bool bad = false;
    int n = 0;
    const auto r = std::from_chars(w.data(), w.data() + w.size(), n);
    if (w == "user") {
      a.kind = Kind::User;
    } else if (w == "nouser") {
      a.kind = Kind::NoUser;
    } else if (r.ec == std::errc{} && r.ptr == w.data() + w.size()) {
      a.kind = Kind::Failure;
      a.code = n;
    } else if (!delayWord(w, a.delay, bad) || bad) {
      if (error) *error += (error->empty() ? "" : ", ") + std::string(w);
    }
  }
  return a;
}

void StandInUnionFcm::init(const std::string& gameId, int orientation,
                           std::shared_ptr<UnionFcmListener> listener) {
  gameId_ = gameId;
  orientation_ = orientation;
  if (!listener) {
    EngineLog::warn("3839 替身: init without a listener; no verdict");
    return;
  }
  std::function<void()> verdict;
  switch (answers_.kind) {
    case UnionFcmAnswers::Kind::User:
      notice("3839 替身: 验证通过, 有用户");
      verdict = [listener] {
        const UnionUser user{"3839-user-1", "3839玩家"};
        listener->OnSucceed(&user);
      };
      break;
    case UnionFcmAnswers::Kind::NoUser:
      notice("3839 替身: 验证通过, 没有用户");
      verdict = [listener] { listener->OnSucceed(nullptr); };
      break;
    case UnionFcmAnswers::Kind::Failure: {
      const int code = answers_.code;
      const bool refused = code == 2003 || code == 2005;
      const std::string message = refused ? "未成年人当前不可游戏" : "防沉迷服务暂不可用";
      notice("3839 替身: 失败 code " + std::to_string(code) + " " + message +
             (refused ? ", 游戏将退出" : ""));
      verdict = [listener, code, message] { listener->OnFailed(code, message); };
      break;
    }
  }
  threads_.later(currentAnswerQueue(), std::move(verdict), answers_.delay);
}

namespace {
std::shared_ptr<UnionFcmSdk>& installed() {
  static std::shared_ptr<UnionFcmSdk> sdk;
  return sdk;
}
}  // namespace

UnionFcmSdk& unionFcm() {
  auto& sdk = installed();
  if (!sdk) {
    const char* env = std::getenv("UC_3839");
    std::string bad;
    sdk = std::make_shared<StandInUnionFcm>(UnionFcmAnswers::parse(env ? env : "", &bad));
    if (!bad.empty())
      EngineLog::warn("UC_3839: unknown words (user, nouser, a code, delay=S): " + bad);
  }
  return *sdk;
}
void setUnionFcm(std::shared_ptr<UnionFcmSdk> sdk) { installed() = std::move(sdk); }

}  // namespace uc::vendor
