// What the game executable adds around the shell: the stand-ins chosen on the command
// line.
#pragma once

#include "app/game_options.h"

namespace uc {

// Options of the vendor stand-ins go where the stand-ins read them, and the stand-in
// made from them replaces any made before.
void chooseStandIns(const GameOptions& o, bool headless);
// Back to the stand-ins' defaults when it goes, for whatever runs next in this process
// (tests).
struct StandInsOff {
  ~StandInsOff();
};

}  // namespace uc
