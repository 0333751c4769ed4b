// The game executable on the shell: its description, its own options (the demo, the
// platform, the vendor stand-ins) and what it adds to each run. Apart from main() so
// tests can drive it in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace uc {

// Runs the game; returns the process exit code.
int runGame(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace uc
