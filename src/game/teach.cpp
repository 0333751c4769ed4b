/*
 * Runs what surrounds the board: the tutorial, the passes strip and the sound switch. On a first
 * run onBoardStart hides the blocks, opens the tutorial and leaves waiting set, which makes the
 * board skip its own level start. play then clears the flag and starts the level through
 * Setting::_main.
 */
#include "game/teach.h"

#include <string>

#include "engine/save_file.h"
#include "frame/game_sound.h"
#include "game/game_actions.h"
#include "game/zada.h"
#include "scene/qav.h"
#include "scene/qav_actions.h"
#include "scene/qav_ai.h"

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

}  // namespace

bool Teach::firstRun() { return !SaveFile::shared().has("lv"); }

bool Teach::onBoardStart(Zada& board) {
  showSound();
  waiting = firstRun();
  if (!waiting) return false;  // the level's start shows the passes
  showPasses(board.atkNum);
  // Nothing of the board shows before its level starts.
  Setting::m_run([&](int v) {
    Data* d = board.map->_get(v);
    if (d && d != &Setting::not_data) qav::_node(*d, false);
  });
  QavAi_::_teachId = 0;
  qav::_x("teachShow", 0);
  QavAi::window1(nullptr, nullptr, "teach");
  return true;
}

void Teach::showPasses(int passes) {
  qav::_node("lvOne", passes <= 1);
  qav::_node("atk", passes > 1);
  if (passes > 1) qav::_node("atkNum", "攻击 " + std::to_string(passes) + " 轮");
}

void Teach::play(UiRect*, End end) {
  if (waiting && Setting::_main) {
    // Cleared before the reset, so a later press starts nothing. Without a board the flag stays
    // set and the level keeps waiting.
    waiting = false;
    Setting::_main->resetLevel();
  }
  if (end) end(0);
}

void Teach::sound(UiRect*, End end) {
  GameSound::setEnabled(!GameSound::enabled());
  showSound();
  if (end) end(0);
}

}  // namespace uc
