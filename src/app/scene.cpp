// The scene checker: what each scene's element names do, and their authoring mistakes.
#include <iostream>
#include <string>
#include <vector>

#include "app/scene_check.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return uc::runSceneCheck(args, std::cout, std::cerr);
}
