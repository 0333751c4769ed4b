// The browser page around the canvas (the WebAssembly build only).
#pragma once

#include "engine/math.h"

namespace uc {

// The screen and its safe area as the page measured them, in canvas pixels (origin
// bottom-left): true the first time and whenever the page changed them since.
bool pageScreenChanged(Vec2& size, Rect& safe);

// After each frame in the browser: whether it drew anything and whether a sound plays.
// Once nothing has moved or sounded for half a second the page's frames slow down to a
// few a second and its sound output stops; input on the page (web/glue.js calls
// uc_page_wake) or a frame that draws brings the display's rate back at once.
void pageFrameDone(bool drew, bool sounding);
// The longest frame step the clock allows now: longer while frames are slow, so timed
// things keep real time.
float pageMaxStep();
// Before a sound starts: the page's sound output runs again.
void pageSoundStarts();

}  // namespace uc
