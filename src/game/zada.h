// The undercover board: the game scene's main script and touch handler. It sets each
// level up from the level rules, shows it on the pooled blocks, answers taps and ends
// the level. The level actions reach it through Zada::current().
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "anim/zt.h"
#include "engine/object.h"
#include "game/level_rules.h"
#include "model/data_map.h"
#include "model/map_int.h"
#include "scene/qav_actions.h"

namespace uc {

class Zada final : public ScriptOf<Zada> {
 public:
  // Forced end text; empty: chosen from the wrong accusations.
  std::string endStr;
  std::unique_ptr<MapInt> map_int;
  std::unique_ptr<DataMap> map;
  int atkNum = 1;
  int v_zada = 0;
  int v_zadaAtk = Setting::not_v;
  // The excuse lines in their current order; `lineOrder` holds their table numbers.
  std::array<std::string, rules::kExcuseLines> errorStrs;
  rules::LineOrder lineOrder = rules::tableOrder();
  std::string magicStr;
  float typing_speed = 0.005f;
  // The community group number shown by two mystery-box outcomes; a product setting
  // kept in the scene file.
  std::string communityGroup;

  static const std::array<std::string_view, rules::kExcuseLines> kExcuseLines;
  static const std::string_view kMagicLine;

  Zada();
  Zada(const Zada& o);
  Zada& operator=(const Zada&) = delete;
  ~Zada() override;

  std::string_view typeName() const override { return "Zada"; }
  void fields(FieldVisitor& v) override { v.field("communityGroup", communityGroup); }
  void onStart() override;

  // The board of the running scene, or null.
  static Zada* current() { return sceneScript<Zada>(); }

  // Starts the saved level.
  void resetLevel();
  // Rebuilds the board for the current grid size, then starts the saved level.
  void resetLevel1();
  // Shuffles the excuse lines in place.
  void randShowArr();
  // Sets the level up on the blocks (after resetLevel has drawn it).
  void setMapint();
  bool touchOn(UiRect* col, Vec3 p);
  // While the board is named "stop": the press is taken and nothing happens.
  bool stopOn(UiRect* col, Vec3 p);
  // Ends the level with `s`, or with the text the accusations earn when it is empty;
  // a found level whose counts left more than one suspect gets a line beneath it.
  void end(std::string s);
  // The line beneath the end text of the running level: set by the found tap.
  const std::string& endNote() const { return endNote_; }

  // Types a line into the dialogue box, at the board's typing speed unless given.
  void say(std::string_view text, float speed);
  void say(std::string_view text) { say(text, typing_speed); }
  // The block pool's fireball pool companion and the blocks' container.
  std::shared_ptr<Pool> firePool() const;
  // The local position in the fireball pool's root of a cell's centre.
  Vec3 fireTarget(int cell) const;
  // Places fireball `f` on the cell's centre, scaled to (s, s).
  void placeFire(Data& f, int cell, float s) const;
  // Sends fireball `f` from one cell to another after `delay` seconds: it appears, flies
  // 0.4 s, runs `hit` (may be empty), bursts and fades, and goes back to its pool.
  void throwFire(Data& f, int from, int to, float delay, Fun_void hit);
  // The set-up of the running level.
  const rules::LevelSetup& setup() const { return setup_; }
  // Keeps a timeline of the running level; the next level start stops it.
  void keep(const std::shared_ptr<Zt>& zt);
  // Stops what the level still runs: its timelines and its fireballs.
  void stopLevel();
  // What the tap and box rules know of the running level.
  rules::Play play() const;
  bool decided() const { return decided_; }
  // The level is decided (found, magician, an ending box outcome): nothing decides it
  // again until the next level starts.
  void decide() { decided_ = true; }
  // Scales the block pool for the current board size (rules::boardScale).
  void fitPool();

 private:
  void fillBoard();
  void magicianStrikes(int cell);
  rules::LevelSetup setup_;
  std::string endNote_;
  bool decided_ = false;
  std::vector<std::weak_ptr<Zt>> levelTweens_;
};

}  // namespace uc
