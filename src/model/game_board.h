// What the framework knows of the board of the running scene: the game's board script
// implements this and sets Setting::_main while it runs, so the framework and the level
// actions reach the board without the framework knowing the game's type.
#pragma once

#include <string_view>

namespace uc {

class GameBoard {
 public:
  // Starts the saved level.
  virtual void resetLevel() = 0;
  // Types a line into the dialogue box at the board's typing speed.
  virtual void say(std::string_view text) = 0;

 protected:
  GameBoard() = default;
  GameBoard(const GameBoard&) = default;
  GameBoard& operator=(const GameBoard&) = default;
  ~GameBoard() = default;
};

}  // namespace uc
