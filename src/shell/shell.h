// The shell any app on the framework runs in: its command line (the options every app
// takes, and the app's own), the save folder named after it, then a run in the window,
// offscreen or in the browser, with pointer and key scripts, screenshots and a trace.
// An app describes itself and calls runShell from its main.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "shell/options.h"

namespace uc {

class Engine;

struct AppDescription {
  // The program, in every message, and the name of its save folder
  // ($XDG_DATA_HOME/<name> or ~/.local/share/<name>).
  std::string name;
  std::string description;       // under the usage line of --help
  std::filesystem::path assets;  // empty: $UC_ASSETS, else ./assets, else beside the program
  std::string firstScene;        // empty: the first of the assets' build list
  // The app's own options, declared after the common ones; they write into the app's
  // own state (not in the page's game).
  std::function<void(CLI::App&)> options;
  // After the options are read and before anything opens: a code ends the run there.
  std::function<std::optional<int>(std::ostream& out, std::ostream& err)> beforeRun;
  // The engine and its window are made and the first scene is not started yet; what it
  // returns is kept until the run ends.
  std::function<std::shared_ptr<void>(Engine&, bool headless)> starting;
  // Every frame, after the pointer script stepped and before the frame's screenshots.
  std::function<void(Engine&, bool headless)> eachFrame;
  // Where the trace's lines go (null: off). Without it there is no --trace.
  std::function<void(std::ostream*)> trace;
  // Said after "built without the SDL back end" when there is no run loop.
  std::string withoutSdl;
};

// Reads `args` into `o` (the common options; an app's own options object may extend
// it) and runs the app; returns the process exit code.
int runShell(const AppDescription& app, RunOptions& o, const std::vector<std::string>& args,
             std::ostream& out, std::ostream& err);

}  // namespace uc
