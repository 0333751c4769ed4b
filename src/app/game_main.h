// The game executable's command line and run loop, apart from main() so tests can
// drive it in-process.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace uc {

struct GameOptions {
  bool help = false;
  bool demo = false;
  bool headless = false;
  long frames = 0;    // 0: until the window closes (headless: 60)
  float step = 0;     // 0: real time in a window, 1/60 headless
  std::string scene;  // empty: the first scene of the build list
  std::string screenshot;
  std::vector<std::pair<long, std::string>> screenshotsAt;
  std::string script;
  std::string saveDir;
  std::string trace;  // JSON lines of what happened in play
  int windowW = 540, windowH = 960;
  bool windowGiven = false;  // --window: the size as asked, not fitted to the display
  // Vendor stand-ins' answers, as their environment variables take them (empty: the
  // variable, else the defaults).
  std::string adAnswers, storeAnswers, antiAnswers, fcmAnswers;
  std::string platform;  // empty: the scene's setting
  bool safeAreaGiven = false;
  float safeArea[4] = {0, 0, 0, 0};  // x, y, w, h in canvas pixels, origin bottom-left
  int notices = -1;                  // -1: shown in the window, not headless
};

// False with a message naming the option and the fault.
bool parseGameOptions(const std::vector<std::string>& args, GameOptions& out, std::string& error);
const char* gameUsage();

// Runs the game; returns the process exit code.
int runGame(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace uc
