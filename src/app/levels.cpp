// The level dump: one JSON line per level set-up, with how many cells could be the
// undercover.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "app/levels_main.h"
#include "shell/one_line.h"

namespace {
std::atomic<bool> stopRequested{false};
extern "C" void onInterrupt(int) { stopRequested.store(true); }
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Ctrl-C, a kill or a closed terminal lets the run end on a whole line, or leave no
  // half-written report.
  struct sigaction sa {};
  sa.sa_handler = onInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  uc::cli::tellBrokenPipes();
  const uc::LevelsRun run{&stopRequested, isatty(STDERR_FILENO) == 1,
                          uc::sameTerminal(STDOUT_FILENO, STDERR_FILENO)};
  return uc::runLevels(args, uc::cli::standardOutput(), std::cerr, run);
}
