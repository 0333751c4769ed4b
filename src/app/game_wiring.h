// What the game executable adds around the engine: the stand-ins chosen on the command
// line, the simulated notch, the notice shown while progress cannot be saved, and the
// start-up timing line.
#pragma once

#include "app/game_options.h"
#include "engine/scene.h"

namespace uc {

// Options of the vendor stand-ins go where the stand-ins read them, and the stand-in
// made from them replaces any made before.
void chooseStandIns(const GameOptions& o, bool headless);
// Back to the stand-ins' defaults when it goes, for whatever runs next in this process
// (tests).
struct StandInsOff {
  ~StandInsOff();
};

// A notched phone: black over every part of the canvas outside the safe area, above
// everything the game draws.
void addNotch(Scene& scene, Rect safe);

// While progress cannot be saved, a line on top of the scene says so.
void showSaveNotice(Engine& engine);

// Logs how long after the process started the first frame finished.
void logFirstFrame();

}  // namespace uc
