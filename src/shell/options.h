// The options every app on the shell takes: what a run is asked to do, and the command
// line's declarations that fill it in. An app adds its own beside them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
}

namespace uc {

// Frame numbers: at most nine digits, so they fit every `long` and an int.
constexpr long kMaxFrames = 999999999;

struct RunOptions {
  bool headless = false;
  long frames = 0;    // 0: until the window closes (headless: 60)
  float step = 0;     // 0: real time in a window, 1/60 headless
  std::string scene;  // empty: the app's first scene
  std::string screenshot;
  std::vector<std::pair<long, std::string>> screenshotsAt;
  std::string script;
  std::string saveDir;
  std::string trace;  // JSON lines of what happened in play
  int windowW = 540, windowH = 960;
  bool windowGiven = false;  // --window: the size as asked, not fitted to the display
  bool safeAreaGiven = false;
  float safeArea[4] = {0, 0, 0, 0};  // x, y, w, h in canvas pixels, origin bottom-left
};

// A scene's name, never a path: no separator and no leading dot.
inline bool isSceneName(const std::string& v) {
  return !v.empty() && v.find_first_of("/\\") == std::string::npos && v[0] != '.';
}

// What the declarations need to know of the app.
struct OptionsOf {
  std::string name;         // the program, in messages
  std::string description;  // under the usage line
  bool trace = true;        // whether the app writes a trace (--trace)
  // The app's own options, declared after the common ones (a group of its own, or
  // one of cli.h's groups, lists them after the common options there).
  std::function<void(CLI::App&)> own;
};

// The declarations, writing into `o` (not in the page's game).
std::unique_ptr<CLI::App> declareRunOptions(const OptionsOf& app, RunOptions& o);

// Empty: go on with `o`. Else the exit code: 0 after --help or --version (on `out`), 2
// after a refusal, one line on `err` naming the option or variable. In the page's game
// this is parsePageOptions.
std::optional<int> parseRunOptions(const OptionsOf& app, const std::vector<std::string>& args,
                                   RunOptions& o, std::ostream& out, std::ostream& err);

// What the page's address can ask for: --scene NAME and --trace FILE, nothing else.
// Empty: go on; else 2, after one line on `err`.
std::optional<int> parsePageOptions(const std::string& name, const std::vector<std::string>& args,
                                    RunOptions& o, std::ostream& err);

}  // namespace uc
