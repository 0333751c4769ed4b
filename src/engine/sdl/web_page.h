// The browser page around the canvas (the WebAssembly build only).
#pragma once

#include "engine/math.h"

namespace uc {

// The screen and its safe area as the page measured them, in canvas pixels (origin
// bottom-left): true the first time and whenever the page changed them since.
bool pageScreenChanged(Vec2& size, Rect& safe);

}  // namespace uc
