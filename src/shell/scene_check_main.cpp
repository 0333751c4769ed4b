// The scene checker: what each scene's element names do, and their authoring mistakes.
#include <iostream>
#include <string>
#include <vector>

#include "shell/one_line.h"
#include "shell/scene_check.h"

// The program's name (UC_CHECKER_NAME) is given by the build for each game's checker.

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  uc::cli::tellBrokenPipes();
  return uc::runSceneCheck(args, uc::cli::standardOutput(), std::cerr, UC_CHECKER_NAME);
}
