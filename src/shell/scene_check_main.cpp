// The scene checker: what each scene's element names do, and their authoring mistakes.
#include <iostream>
#include <string>
#include <vector>

#include "shell/scene_check.h"
#include "shell/one_line.h"

// The program's name, given by the build for each game's checker.
#ifndef UC_CHECKER_NAME
#define UC_CHECKER_NAME "undercover-scene"
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  uc::cli::tellBrokenPipes();
  return uc::runSceneCheck(args, uc::cli::standardOutput(), std::cerr, UC_CHECKER_NAME);
}
