#include "game/game_save.h"

namespace uc {

namespace {
constexpr int kFirstLevel = 1;

// At static set-up, so every scene's texts and the scene checker find them.
const bool registered = [] {
  QavSave::addInt("lv", kFirstLevel);
  QavSave::addGroup("heros");
  return true;
}();
}  // namespace

void _save::touch_() {
  // The group's (empty) variable lists, on first use: the save store's tables may not
  // exist yet at static set-up.
  static const bool done = [] {
    QavSave::setDatasSave("heros", {}, {}, {});
    return true;
  }();
  (void)done;
}

int _save::lv() {
  touch_();
  return QavSave::iget("lv", kFirstLevel);
}

int _save::lv(int value) {
  touch_();
  return QavSave::iset("lv", value);
}

std::optional<DataArr> _save::heros() {
  touch_();
  return QavSave::dgets("heros");
}

void _save::heros(std::span<const std::shared_ptr<Data>> value) {
  touch_();
  QavSave::dsets("heros", value);
}

}  // namespace uc
