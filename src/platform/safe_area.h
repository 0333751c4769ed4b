// Scene scripts of the platform layer: a full-screen container stretched over the
// screen's safe area, and `Load`, which scenes may carry and which does nothing.
#pragma once

#include <string_view>

#include "engine/math.h"
#include "engine/object.h"

namespace uc {

class SafeArea final : public ScriptOf<SafeArea> {
 public:
  std::string_view typeName() const override { return "SafeArea"; }
  // The fit is made once, when the element is created; later changes of the safe
  // area are not followed.
  void onCreated() override;
  // Sets the anchors of `rect` to the safe area as fractions of the screen. A screen
  // without a positive size leaves them as they are, with an error naming the element.
  static void fit(UiRect& rect, Vec2 screen, Rect safe);
};

class Load final : public ScriptOf<Load> {
 public:
  std::string_view typeName() const override { return "Load"; }
};

}  // namespace uc
