// The level dump: one JSON line per level set-up, with how many cells could be the
// undercover.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "app/levels_main.h"

namespace {
std::atomic<bool> stopRequested{false};
extern "C" void onInterrupt(int) { stopRequested.store(true); }
}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  // Ctrl-C lets the run end on a whole line, or leave no half-written report.
  struct sigaction sa {};
  sa.sa_handler = onInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  uc::LevelsRun run{&stopRequested, isatty(STDERR_FILENO) == 1};
  return uc::runLevels(args, std::cout, std::cerr, run);
}
