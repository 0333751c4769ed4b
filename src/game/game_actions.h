// The game's own button actions, found by name by the scripted buttons: the next
// level, the advert check, the advert mystery box and the tutorial pages. They reach
// the board through Zada::current().
#pragma once

#include "frame/fun.h"

namespace uc {

class UiRect;

struct QavAi_ {
  static int _teachId;  // the tutorial page shown, 0 to kTeachPages - 1
  static constexpr int kTeachPages = 3;
  static float _teach_width;  // the width of one tutorial page
  static constexpr float kBoxTypingSpeed = 0.02f;

  static void nextLv(UiRect* tran, End end);
  static void isNoAd(UiRect* tran, End end);
  static void ad1(UiRect* tran, End end);
  static void teach0(UiRect* tran, End end);
  static void teach1(UiRect* tran, End end);
  static void resetLevel(UiRect* tran, End end);
  static void update(UiRect* tran, End end);
  static void tip(UiRect* tran, End end);

  // The mystery box's outcome for the draw r (0 to rules::kBoxOutcomes - 1) on the
  // running board; nothing on a decided level.
  static void box(int r);
};

}  // namespace uc
