// The browser page around the canvas (the WebAssembly build only).
#pragma once

#include <filesystem>

#include "engine/input.h"
#include "engine/math.h"

namespace uc {

// The screen and its safe area as the page measured them, in canvas pixels (origin
// bottom-left): true the first time and whenever the page changed them since.
bool pageScreenChanged(Vec2& size, Rect& safe);

// After each frame in the browser: how long nothing is due (idleWait, frame_wait.h)
// and whether a sound plays. With nothing due the page's frames stop until the due
// time, input on the page (web/glue.js calls uc_page_wake) or work handed to the main
// queue (pageWake); after half a second of silence its sound output stops too.
void pageFrameDone(double wait, bool sounding);
void pageWake();
// Before a sound starts: the page's sound output runs again.
void pageSoundStarts();
// Hands the page's accessible mirror (web/a11y.js) what changed since the last call:
// the targets a screen reader can reach, and the lines to read out. Its buttons tap a
// target through the exported uc_a11y_tap(index).
void pageAccess(Accessibility& access);
// Whether the page is still bringing this file: what no first frame shows is
// downloaded after that frame (web/glue.js, Module.ucArriving), which then wakes the
// frames. For Resources::setArriving.
bool pageFileArriving(const std::filesystem::path& file);
// Whether the browser keeps the save folder nowhere now (site data blocked, or both of
// the page's ways of keeping it failing): progress cannot be saved.
bool pageSavesLost();

}  // namespace uc
