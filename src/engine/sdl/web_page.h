// The browser page around the canvas (the WebAssembly build only).
#pragma once

#include "engine/input.h"
#include "engine/math.h"

namespace uc {

// The screen and its safe area as the page measured them, in canvas pixels (origin
// bottom-left): true the first time and whenever the page changed them since.
bool pageScreenChanged(Vec2& size, Rect& safe);

// Hands the page's accessible mirror (web/a11y.js) what changed since the last call:
// the targets a screen reader can reach, and the lines to read out. Its buttons tap a
// target through the exported uc_a11y_tap(index).
void pageAccess(Accessibility& access);

}  // namespace uc
