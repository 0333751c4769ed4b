// What the shell adds around the engine for every app: the simulated notch, the
// notice shown while progress cannot be saved, and the start-up timing line.
#pragma once

#include "engine/scene.h"

namespace uc {

// A notched phone: black over every part of the canvas outside the safe area, above
// everything the app draws.
void addNotch(Scene& scene, Rect safe);

// While progress cannot be saved, a line on top of the scene says so.
void showSaveNotice(Engine& engine);

// Logs how long after the process started the first frame finished.
void logFirstFrame();

}  // namespace uc
