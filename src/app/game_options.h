// The game executable's own options, beside those every app on the shell takes: the
// demo, the platform and the vendor stand-ins' answers.
#pragma once

#include <memory>

#include "shell/options.h"

namespace CLI {
class App;
}

namespace uc {

struct GameOptions : RunOptions {
  bool demo = false;
  // Vendor stand-ins' answers, from the options or their environment variables (empty:
  // the defaults).
  std::string adAnswers, storeAnswers, antiAnswers, fcmAnswers;
  std::string platform;  // empty: the scene's setting
  int notices = -1;      // -1: shown in the window, not headless
};

// The game's own declarations, writing into `o` (not in the page's game).
void addGameOptions(CLI::App& app, GameOptions& o);

// The game's whole command line, as runGame declares it (for its man page).
std::unique_ptr<CLI::App> gameApp(GameOptions& o);

// Under the usage line of the game's --help.
inline constexpr const char* kGameDescription =
    "With no options the game opens its window on the first scene.";

}  // namespace uc
