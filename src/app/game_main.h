// The game executable: its command line, then a run in the window, offscreen or in the
// browser. Apart from main() so tests can drive it in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace uc {

// Runs the game; returns the process exit code.
int runGame(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace uc
