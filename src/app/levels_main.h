// The level dump `undercover-levels`: one JSON line per level, as the levels would be
// set up when played in order from app start. Apart from main() so tests run it
// in-process.
#pragma once

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "game/level_rules.h"

namespace uc {

struct LevelsOptions {
  bool help = false;
  int size = 3;
  int passes = 1;
  int from = 1;
  int to = 1;
  bool toGiven = false;  // else --to is --from
  // --report DIR: a report of every size and pass count given (lists allowed there).
  std::string report;
  std::vector<int> sizes{3}, passesList{1};
};

// How a run is watched from outside: a flag that stops it (Ctrl-C) and whether it shows
// progress on its error stream (a terminal).
struct LevelsRun {
  const std::atomic<bool>* stop = nullptr;
  bool progress = false;
};

constexpr int kLevelsMinSize = 2, kLevelsMaxSize = 8;
constexpr int kLevelsMaxPasses = 10000;

// False with a message naming the option and the fault.
bool parseLevelsOptions(const std::vector<std::string>& args, LevelsOptions& out,
                        std::string& error);
const char* levelsUsage();

// Appends the JSON line of one level (with its newline) to `out`.
void appendLevelLine(const rules::LevelSetup& s, int candidates, std::string& out);

// Runs the dump; returns the process exit code (2 for bad arguments).
// A stopped run keeps what it wrote to `out` whole (complete lines only) and returns 130.
int runLevels(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const LevelsRun& run = {});

}  // namespace uc
