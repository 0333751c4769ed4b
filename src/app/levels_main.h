// The level dump `undercover-levels`: one JSON line per level, as the levels would be
// set up when played in order from app start. Apart from main() so tests run it
// in-process.
#pragma once

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "game/level_rules.h"

namespace CLI {
class App;
}

namespace uc {

struct LevelsOptions {
  int size = 3;
  int passes = 1;
  int from = 1;
  int to = 1;  // when not given: --from
  // --report DIR: a report of every size and pass count given (lists allowed there).
  std::string report;
  std::vector<int> sizes{3}, passesList{1};
};

// How a run is watched from outside: a flag that stops it (Ctrl-C), whether it shows
// progress on its error stream (a terminal), and whether its output goes to that same
// terminal, where a progress line would break into the dump's lines (a report writes
// files and keeps its progress).
struct LevelsRun {
  const std::atomic<bool>* stop = nullptr;
  bool progress = false;
  bool outputOnProgressTerminal = false;
};

// Whether both descriptors are terminals, and the same one.
bool sameTerminal(int a, int b);

constexpr int kLevelsMinSize = 2, kLevelsMaxSize = 8;
constexpr int kLevelsMaxPasses = 10000;

// The command line's declarations, writing into `o`; more options go here too.
std::unique_ptr<CLI::App> levelsApp(LevelsOptions& o);
// -1: go on with `o`. Else the exit code: 0 after --help or --version, 2 after a
// refusal (one line on `err`).
int parseLevelsOptions(const std::vector<std::string>& args, LevelsOptions& o, std::ostream& out,
                       std::ostream& err);

// Appends the JSON line of one level (with its newline) to `out`.
void appendLevelLine(const rules::LevelSetup& s, int candidates, std::string& out);

// Runs the dump; returns the process exit code (2 for bad arguments).
// A stopped run keeps what it wrote to `out` whole (complete lines only) and returns 130.
int runLevels(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const LevelsRun& run = {});

}  // namespace uc
