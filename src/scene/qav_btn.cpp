#include "scene/qav_btn.h"

#include <utility>

#include "engine/log.h"
#include "engine/object.h"
#include "frame/game_sound.h"
#include "frame/qav_main.h"
#include "scene/qav.h"
#include "scene/qav_actions.h"
#include "scene/qav_names.h"

namespace uc {

std::unique_ptr<NameMap<QavTouch_Btn::Method>> QavTouch_Btn::map_methodInfos;
NameMap<int> QavTouch_Btn::map_argNum;

namespace {
constexpr std::size_t kSpareSlots = 10;
}  // namespace

void QavTouch_Btn::QavInit(UiRect* tran, std::vector<std::string> tokens) {
  if (!map_methodInfos) {
    map_methodInfos = std::make_unique<NameMap<Method>>();
    QavAi::initMap(*map_methodInfos, map_argNum);
  }
  transform = tran;
  const std::size_t n = tokens.size() + kSpareSlots;
  strs = std::move(tokens);
  strs.resize(n);
  funs.assign(n, Fun{});
  nArr.assign(n, 0);
  nowId = 1;
  std::weak_ptr<QavTouch_Btn> self = weak_from_this();
  if (self.expired())
    EngineLog::error("QavTouch_Btn not made with make_shared; its actions cannot continue: " +
                     (tran ? tran->object().name() : std::string("(null)")));
  end = uc::End([self](int k) {
    if (auto b = self.lock()) b->next(k);
  });
}

std::shared_ptr<QavTouch_Btn> QavTouch_Btn::add(UiRect* tran, std::vector<std::string> tokens) {
  auto button = std::make_shared<QavTouch_Btn>();
  button->QavInit(tran, std::move(tokens));
  if (QavMain::_qavMain)
    QavMain::_qavMain->addTouch(tran, button);
  else
    EngineLog::error("btn: no per-frame driver in this scene: " +
                     (tran ? tran->object().name() : std::string("(null)")));
  return button;
}

void QavTouch_Btn::Up(UiRect*, Vec3) {
  nowId = 1;
  GameSound::playButton();
  if (end) end(0);  // a button never prepared only clicks
}

// Actions mostly call back at once, so a chain run by plain calls nests one frame
// per token, and a name with thousands of tokens would overflow the stack. A call
// made while the chain runs is queued and taken by the loop instead.
void QavTouch_Btn::next(int k) {
  queued_.push_back(k);
  if (running_) return;
  running_ = true;
  struct Done {
    QavTouch_Btn& b;
    ~Done() {
      b.running_ = false;
      b.queued_.clear();
    }
  } done{*this};
  while (!queued_.empty()) {
    const int step = queued_.front();
    queued_.pop_front();
    advance(step);
  }
}

void QavTouch_Btn::advance(int k) {
  const int i = nowId + k;
  // Beyond the spare slots (an action skipping too far) the chain simply ends.
  if (i < 0 || i >= static_cast<int>(funs.size())) return;
  const auto at = static_cast<std::size_t>(i);
  if (!funs[at]) funs[at] = create(i);
  nowId = i + nArr[at];
  run(i);
}

void QavTouch_Btn::run(int i) {
  if (i < 0 || i >= static_cast<int>(funs.size())) return;
  // A copy: the action may restart this chain and remake nothing, but it must not
  // run from a slot that is being written.
  const Fun f = funs[static_cast<std::size_t>(i)];
  if (f) f();
}

QavTouch_Btn::Fun QavTouch_Btn::create(int i) {
  const std::size_t tokenCount = strs.size() - kSpareSlots;
  if (i < 0 || static_cast<std::size_t>(i) >= tokenCount) return {};
  const auto at = static_cast<std::size_t>(i);
  const std::string& name = strs[at];
  auto method = map_methodInfos->find(name);
  if (method == map_methodInfos->end()) {
    const QavActions::Entry* game = QavActions::find(name);
    if (!game) {
      qav::_warn(qav_names::kUnknownAction, name);
      return {};
    }
    if (game->strings > qav_names::kMaxActionStrings) {
      qav::_warn(qav_names::kTooManyStrings, game->strings);
      return {};
    }
    method = map_methodInfos->insert_or_assign(name, game->method).first;
    map_argNum[name] = game->strings;
  }
  const int a = map_argNum[name];
  nArr[at] = a + 1;
  std::vector<std::string> args = qav_names::actionArgs(strs, at, a);
  return [this, m = method->second, args = std::move(args)] { m(transform, end, args); };
}

}  // namespace uc
