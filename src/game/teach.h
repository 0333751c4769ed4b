// What the game scene shows beside the board: the tutorial a new player meets before
// level 1, the number of attack passes in the top strip, and the sound switch.
#pragma once

#include "frame/fun.h"

namespace uc {

class UiRect;
class Zada;

struct Teach {
  // A save with no level in it: the player has never finished a level.
  static bool firstRun();
  // The board's scene start: sets the sound switch and the strip; on a first run opens
  // the tutorial with the blocks hidden and returns true, and the level starts when
  // the tutorial closes (`play`).
  static bool onBoardStart(Zada& board);
  // The top strip's passes line: shown while a level plays with more than one pass.
  static void showPasses(int passes);

  // Button actions. `play`: starts the level a first run keeps waiting, else nothing;
  // continues at once. `sound`: turns the sound on or off and remembers it.
  static void play(UiRect* tran, End end);
  static void sound(UiRect* tran, End end);

  // The level waits for the tutorial to close.
  static bool waiting;
};

}  // namespace uc
