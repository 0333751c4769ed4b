// The game executable: the window, or headless runs for tests and screenshots.
#include <iostream>
#include <string>
#include <vector>

#include "app/game_main.h"
#include "shell/one_line.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  uc::cli::tellBrokenPipes();
  return uc::runGame(args, uc::cli::standardOutput(), std::cerr);
}
