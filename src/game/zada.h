// The undercover board: the game scene's main script and touch handler. It sets each
// level up from the level rules, shows it on the pooled blocks, answers taps and ends
// the level. The level actions reach it through Setting::_main.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "engine/object.h"
#include "game/level_rules.h"
#include "model/data_map.h"
#include "model/map_int.h"

namespace uc {

class Zada final : public ScriptOf<Zada> {
 public:
  std::string endStr;
  std::unique_ptr<MapInt> map_int;
  std::unique_ptr<DataMap> map;
  int atkNum = 1;
  int v_zada = 0;
  int v_zadaAtk = Setting::not_v;
  std::array<std::string, rules::kExcuseLines> errorStrs;
  std::string magicStr;
  float typing_speed = 0.005f;
  // The community group number shown by two mystery-box outcomes; a product setting
  // kept in the scene file.
  std::string communityGroup;

  Zada();
  Zada(const Zada& o);
  Zada& operator=(const Zada&) = delete;
  ~Zada() override;

  std::string_view typeName() const override { return "Zada"; }
  void fields(FieldVisitor& v) override { v.field("communityGroup", communityGroup); }
  void onStart() override;
};

}  // namespace uc
