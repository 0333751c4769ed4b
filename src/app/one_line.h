// Refusals as one line each, for every tool and for the page's game, which is built
// without the command-line library.
#pragma once

#include <ostream>
#include <string>

namespace uc::cli {

// `text` fit for one line of a message: control bytes become \n, \t or \xNN.
std::string oneLine(const std::string& text);

// Writes "<tool>: <line>" as one line on `err`; returns `code`, the exit code to give.
int refuse(std::ostream& err, const std::string& tool, const std::string& line, int code = 2);

}  // namespace uc::cli
