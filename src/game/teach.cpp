#include "game/teach.h"

#include <string>
#include <utility>

#include "engine/save_file.h"
#include "frame/game_sound.h"
#include "frame/qav_main.h"
#include "game/game_actions.h"
#include "game/zada.h"
#include "scene/qav.h"
#include "scene/qav_actions.h"
#include "scene/qav_ai.h"
#include "scene/qav_node.h"

namespace uc {

UC_GAME_ACTION(Teach, play);
UC_GAME_ACTION(Teach, sound);

bool Teach::waiting = false;

namespace {

void showSound() {
  const bool on = GameSound::enabled();
  qav::_node("soundOn", on);
  qav::_node("soundOff", !on);
}

UiObject* windowChild(std::string_view window, std::string_view name) {
  Node* n = QavNode::find(std::string(window));
  UiObject* root = n && !n->gameObjects.empty() ? n->gameObjects.front() : nullptr;
  return root ? root->findChild(name) : nullptr;
}

QavTouch1* handlerOf(UiObject* o) {
  return o && QavMain::_qavMain ? QavMain::_qavMain->handlerOf(&o->rect()) : nullptr;
}

// Marks the main buttons of a new scene's windows, where the keyboard's focus starts.
void findButtons() {
  for (auto [window, name] :
       {std::pair{"teach", "close_btn+window0+teach+play"}, std::pair{"end", "next_btn+nextLv"}})
    if (QavTouch1* h = handlerOf(windowChild(window, name))) h->main = true;
}

}  // namespace

bool Teach::firstRun() { return !SaveFile::shared().has("lv"); }

bool Teach::onBoardStart(Zada& board) {
  showSound();
  findButtons();
  waiting = firstRun();
  if (waiting) QavAi_::_teachId = 0;
  if (QavNode::find("teachShow"))
    qav::_x("teachShow", -QavAi_::_teach_width * static_cast<float>(QavAi_::_teachId));
  if (!waiting) return false;  // the level's start shows the passes
  showPasses(board.atkNum);
  // Nothing of the board shows before its level starts.
  Setting::m_run([&](int v) {
    Data* d = board.map->_get(v);
    if (d && d != &Setting::not_data) qav::_node(*d, false);
  });
  QavAi::window1(nullptr, nullptr, "teach");
  return true;
}

void Teach::showPasses(int passes) {
  qav::_node("lvOne", passes <= 1);
  qav::_node("atk", passes > 1);
  if (passes > 1) qav::_node("atkNum", "攻击 " + std::to_string(passes) + " 轮");
}

void Teach::play(UiRect*, End end) {
  if (Zada* board = Zada::current(); waiting && board) {
    waiting = false;
    board->resetLevel();
  }
  if (end) end(0);
}

void Teach::sound(UiRect*, End end) {
  GameSound::setEnabled(!GameSound::enabled());
  showSound();
  if (end) end(0);
}

}  // namespace uc
