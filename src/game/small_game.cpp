#include "game/small_game.h"

#include <string>

#include "engine/log.h"
#include "engine/registry.h"
#include "game/game_save.h"
#include "scene/qav.h"
#include "scene/qav_ai.h"

namespace uc {

UC_REGISTER_COMPONENT(SmallGame);

SmallGame* SmallGame::_main = nullptr;
std::vector<int> SmallGame::dataArr;
int SmallGame::nowRand = 1;
int SmallGame::nowStep = 1;
Act_int_int SmallGame::setDataFun;

namespace {

// Takes level L's two numbers from the table. A level the table lacks changes
// nothing: saving it would leave the player on a level that cannot be set up.
bool levelEntry(int L, int& rand, int& step) {
  const long long i = 2LL * L;
  if (i < 0 || i + 1 >= static_cast<long long>(SmallGame::dataArr.size())) {
    EngineLog::warn("关卡表里没有这一关: " + std::to_string(L));
    return false;
  }
  rand = SmallGame::dataArr[static_cast<std::size_t>(i)];
  step = SmallGame::dataArr[static_cast<std::size_t>(i + 1)];
  return true;
}

void startLevel(int L) {
  int rand = 0;
  int step = 0;
  if (!levelEntry(L, rand, step)) return;
  _save::lv(L);
  SmallGame::nowRand = rand;
  SmallGame::nowStep = step;
  SmallGame::resetLevel();
}

}  // namespace

// A copy (a copied subtree) is a panel of its own; only onStart makes it the main one.
SmallGame::SmallGame(const SmallGame& o) : ScriptOf<SmallGame>(o) { copyFields(*this, o); }

SmallGame::~SmallGame() {
  if (_main == this) _main = nullptr;
}

void SmallGame::onStart() {
  _main = this;
  UiRect* panel = &rect();
  const auto bind = [&](UiObject* btn, const char* field, void (*act)()) {
    if (!btn) {
      EngineLog::error(std::string("结束面板缺少按钮 ") + field + ": " + object().path());
      return;
    }
    qav::_addButton(&btn->rect(), [panel, act] {
      act();
      QavAi::window0(panel, nullptr, "this");
    });
  };
  bind(btn_next, "btn_next", &SmallGame::nextLv);
  bind(btn_reset, "btn_reset", &SmallGame::resetLevel);
}

void SmallGame::end(bool isWin) {
  if (btn_next) btn_next->setActive(isWin);
  if (btn_reset) btn_reset->setActive(!isWin);
  if (text) {
    if (UiText* t = text->get<UiText>())
      t->setText(isWin ? "胜利" : "失败");
    else
      EngineLog::warn("结束面板的结果文字没有文字组件: " + text->path());
  }
  QavAi::window1(&rect(), nullptr, "this");
}

void SmallGame::init(Act_int_int fun) { setDataFun = std::move(fun); }

void SmallGame::resetLevel() {
  if (!setDataFun) {
    EngineLog::warn("结束面板没有关卡设置函数, 关卡: " + std::to_string(nowRand) + "," +
                    std::to_string(nowStep));
    return;
  }
  setDataFun(nowRand, nowStep);
}

void SmallGame::nextLv() { startLevel(_save::lv() + 1); }

void SmallGame::setLv(int L) { startLevel(L); }

}  // namespace uc
