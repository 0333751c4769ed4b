// The game executable: the window, or headless runs for tests and screenshots.
#include <iostream>
#include <string>
#include <vector>

#include "app/game_main.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return uc::runGame(args, std::cout, std::cerr);
}
