// The level dump: one JSON line per level set-up, with how many cells could be the
// undercover.
#include <iostream>
#include <string>
#include <vector>

#include "app/levels_main.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  return uc::runLevels(args, std::cout, std::cerr);
}
