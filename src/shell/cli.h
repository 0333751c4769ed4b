// What the three executables' command lines share, on CLI11: the help layout
// (generated from the declarations), --version, the value checks with our wording,
// and one line for every refusal.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "shell/one_line.h"

namespace uc::cli {

// Help groups, in the order the game lists them.
inline constexpr const char* kRunning = "Running";
inline constexpr const char* kOutput = "Output";
inline constexpr const char* kStandIns = "Stand-ins (each also read from its environment variable)";

// What a tool's help says after its options, and its man page's sections beside them.
struct Page {
  std::string summary;  // the man page's NAME line: what the tool is, in a few words
  // The variables the tool reads besides its options' own (those are listed with them),
  // by their names in cli.cpp's list of every variable the programs read.
  std::vector<std::string> environment;
  std::vector<std::pair<int, std::string>> exitStatus;
  std::vector<std::pair<std::string, std::string>> examples;  // a command line, what it does
};

// An App for the tool `name` with our help layout, -h/--help, --version and
// --licences; its page is filled in with page().
std::unique_ptr<CLI::App> makeApp(const std::string& name, const std::string& description);
// The page of an App made by makeApp (or of its subcommand's root).
Page& page(CLI::App& app);
const Page& page(const CLI::App& app);
// What a variable of the list is for; empty for a name not on it.
// `app`, the game, names its folders in the texts. A tool's game is its name up to the
// first "-" (lights-scene: lights).
std::string variableText(const std::string& name, const std::string& app);
std::string appOf(const std::string& tool);
// The tool's man page (man(7) macros), from the same declarations as its --help.
// `date` is YYYY-MM-DD.
std::string manPage(const CLI::App& app, const std::string& date);
// The notices file of what the programs carry of others' work, with the licences: beside
// the executable in a build, else installed with the documentation.
inline constexpr const char* kNoticesFile = "third_party_notices.txt";

// Parses `args` (without the program name). Empty: go on. Else the exit code: 0 after
// --help, --version or --licences (printed to `out`; 1 with one line on `err` when `out`
// takes nothing), 2 after a refusal, which is one line on
// `err`: "<tool>: <option or variable> ...". A value read from an option's environment
// variable is refused under the variable's name. "--" ends the options; --help and
// --version before it answer whatever else the line holds; an option given twice is
// refused unless it takes several values (its help says so).
std::optional<int> parse(CLI::App& app, const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err);

// A check of one value: the reason it is refused ("must be ..."), empty when good.
// `shown` goes into the help beside the option.
CLI::Validator rule(std::string shown, std::function<std::string(const std::string&)> why);

// Decimal digits only (a minus first where lo < 0), within [lo, hi]; no plus, space,
// base prefix or fraction.
bool wholeNumber(const std::string& s, long long lo, long long hi, long long& v);
// As a transform: it gives the value on as plain decimal (CLI11 reads "010" as octal).
CLI::Validator whole(long long lo, long long hi);
// A plain decimal number: digits with at most one point, an optional exponent; no
// sign, space, hexadecimal, infinity or NaN.
bool decimal(const std::string& s, double& v);

// The known option nearest to `given` (a typo or a prefix), or empty.
std::string nearestOption(const CLI::App& app, const std::string& given);

}  // namespace uc::cli
