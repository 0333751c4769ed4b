// Writes the three programs' man pages from their command lines' declarations, the
// same ones their --help shows (run by the build).
//   undercover-man-pages DIR YYYY-MM-DD
#include <fstream>
#include <iostream>
#include <string>

#include "app/game_options.h"
#include "app/levels_main.h"
#include "shell/cli.h"
#include "shell/scene_check.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: undercover-man-pages DIR YYYY-MM-DD\n";
    return 2;
  }
  const std::string dir = argv[1], date = argv[2];
  uc::GameOptions game;
  uc::LevelsOptions levels;
  uc::SceneCheckArgs scene;
  for (const auto& app :
       {uc::gameApp(game), uc::levelsApp(levels), uc::sceneApp(scene, "undercover-scene")}) {
    const std::string path = dir + "/" + app->get_name() + ".1";
    std::ofstream out(path, std::ios::binary);
    out << uc::cli::manPage(*app, date);
    if (!out.flush()) {
      std::cerr << "undercover-man-pages: cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}
