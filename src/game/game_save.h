// The game's saved properties, registered with the save store so element texts can
// bind to them ("txt+lv" shows the level reached).
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "store/qav_save.h"

namespace uc {

struct _save {
  // Level reached: key "lv", default 1.
  static int lv();
  static int lv(int value);
  // Entity group "heros".
  static std::optional<DataArr> heros();
  static void heros(std::span<const std::shared_ptr<Data>> value);

  // Registers the "heros" group's variables, once; every member calls it.
  static void touch_();
};

}  // namespace uc
