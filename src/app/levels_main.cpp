#include "app/levels_main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

#include "app/level_report.h"
#include "app/progress.h"
#include "game/level_analysis.h"
#include "model/grid_codes.h"
#include "model/setting.h"
#include "shell/cli.h"

namespace uc {

namespace {

// 24 characters are enough for any long long, whose longest form has 20 with the sign. to_chars
// ignores the locale and adds no closing null, so the end comes from r.ptr.
void appendInt(std::string& out, long long v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void appendCell(std::string& out, int packed) {
  out += '[';
  appendInt(out, Setting::m_x(packed));
  out += ',';
  appendInt(out, Setting::m_y(packed));
  out += ']';
}

// A comma-separated list of whole numbers, each in [lo, hi]; a value given twice counts
// once.
bool parseList(const std::string& s, int lo, int hi, std::vector<int>& out) {
  // Starts afresh on each call; after a false return `out` may hold the values before the bad one.
  out.clear();
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = s.find(',', from);
    long long v = 0;
    // For the last item `comma` is npos, and the huge length that results is cut by substr to what
    // is left. "2,3,2" gives 2 and 3, in the order first seen.
    if (!cli::wholeNumber(s.substr(from, comma - from), lo, hi, v)) return false;
    if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(static_cast<int>(v));
    if (comma == std::string::npos) return true;
    from = comma + 1;
  }
}

// The lambda keeps its own copies of the bounds, as it is called after this function has returned.
// An empty string means accepted. Lists pass here even without --report; parseLevelsOptions
// refuses them later, when all options are known.
CLI::Validator listOf(int lo, int hi) {
  const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
  return cli::rule(range + "; a list with --report", [lo, hi, range](const std::string& v) {
    std::vector<int> list;
    return parseList(v, lo, hi, list)
               ? ""
               : "must be a whole number from " + range + " (a list of them with --report)";
  });
}

// Output is written in chunks of about this size.
constexpr std::size_t kChunk = 1 << 16;

}  // namespace

std::unique_ptr<CLI::App> levelsApp(LevelsOptions& o) {
  auto app = cli::makeApp(
      "undercover-levels",
      "Prints one JSON line per level, as levels A to B are set up when played in order\n"
      "from app start on an N x N board with P attack passes:\n"
      "  {\"lv\":1,\"w\":3,\"h\":3,\"atk\":1,\"cells\":[[camp,count],...],\n"
      "   \"undercover\":[x,y],\"magician\":[x,y] or null,\"bottom_x\":x,\n"
      "   \"lines\":[...],\"rng_after\":N,\"candidates\":K}\n"
      "cells and lines run bottom row first, x ascending; a line is the excuse line's\n"
      "number (1-15), \"bottom\", \"magic\", or null for the undercover. candidates is how\n"
      "many cells could be the undercover from what the player sees.\n"
      "With --report DIR it writes a report for people instead; --size and --passes may\n"
      "then list several values (2,3,4), one report section for each pair.");
  app->footer(
      "Ctrl-C (or SIGTERM, SIGHUP) stops a run: the dump ends on a whole line, a report\n"
      "writes nothing. A report measures one size and pass count at a time and keeps none\n"
      "of the levels, so its memory does not grow with them.");
  cli::page(*app) = {
      "print the levels' boards as the game sets them up",
      {"UC_PYTHON"},
      {{0, "done"},
       {1, "an output that cannot be written, or a report whose charts cannot be drawn"},
       {2, "bad arguments"},
       {130, "stopped by a signal"}},
      {{"undercover-levels --size 3 --passes 2 --from 1 --to 100",
        "Prints levels 1 to 100 of a 3 x 3 board with 2 attack passes."},
       {"undercover-levels --report report --size 2,3,4 --passes 1,2,3 --to 100000",
        "Writes a report of nine configurations of 100,000 levels into report/index.html."}}};
  constexpr long long kIntMin = std::numeric_limits<int>::min();
  constexpr long long kIntMax = std::numeric_limits<int>::max();
  app->add_option_function<std::string>(
         "--size",
         [&o](const std::string& v) {
           parseList(v, kLevelsMinSize, kLevelsMaxSize, o.sizes);
           o.size = o.sizes.front();
         },
         "board side; the game uses 2 to 4 (default 3)")
      ->option_text("N")
      ->check(listOf(kLevelsMinSize, kLevelsMaxSize))
      ->group(cli::kRunning);
  app->add_option_function<std::string>(
         "--passes",
         [&o](const std::string& v) {
           parseList(v, 1, kLevelsMaxPasses, o.passesList);
           o.passes = o.passesList.front();
         },
         "attack passes (default 1)")
      ->option_text("P")
      ->check(listOf(1, kLevelsMaxPasses))
      ->group(cli::kRunning);
  app->add_option("--from", o.from, "first level")
      ->capture_default_str()
      ->option_text("A")
      ->transform(cli::whole(kIntMin, kIntMax))
      ->group(cli::kRunning);
  app->add_option("--to", o.to, "last level, from A on (default: A)")
      ->option_text("B")
      ->transform(cli::whole(kIntMin, kIntMax))
      ->group(cli::kRunning);
  app->add_option("--report", o.report,
                  "write a report for people into DIR: index.html (findings, charts of the "
                  "candidates, where the undercover and the magician sit, the longest runs, "
                  "the first levels and boards, the hard levels), levels.csv (every level with "
                  "its candidates) and summary.json (the same figures); at most " +
                      std::to_string(report::kMaxLevels) + " levels")
      ->option_text("DIR")
      ->check(
          cli::rule("", [](const std::string& v) { return v.empty() ? "must name a folder" : ""; }))
      ->group(cli::kOutput);
  return app;
}

int parseLevelsOptions(const std::vector<std::string>& args, LevelsOptions& o, std::ostream& out,
                       std::ostream& err) {
  // Checks that involve more than one option wait until parsing is over, since the options may
  // come in any order.
  const auto app = levelsApp(o);
  if (const auto done = cli::parse(*app, args, out, err)) return *done;
  const auto refuse = [&](const std::string& line) {
    return cli::refuse(err, "undercover-levels", line);
  };
  // Asks whether the option was given instead of testing its value, as any int is a valid level.
  if (app->count("--to") == 0) o.to = o.from;
  if (o.from > o.to)
    return refuse("--from " + std::to_string(o.from) + " is after --to " + std::to_string(o.to));
  if (o.report.empty() && (o.sizes.size() > 1 || o.passesList.size() > 1))
    return refuse(std::string(o.sizes.size() > 1 ? "--size" : "--passes") +
                  " takes a list of values only with --report");
  // Widened first: from the smallest int to the largest, the difference would overflow an int.
  if (!o.report.empty() && static_cast<long long>(o.to) - o.from + 1 > report::kMaxLevels)
    return refuse("--report takes at most " + std::to_string(report::kMaxLevels) +
                  " levels (--from " + std::to_string(o.from) + " --to " + std::to_string(o.to) +
                  ")");
  // Negative means carry on; runLevels takes 0 or more as an exit code.
  return -1;
}

// Builds the JSON by hand, which works without escaping because the values are numbers and fixed
// words. The newline comes last, so `out` holds whole lines between calls.
void appendLevelLine(const rules::LevelSetup& s, int candidates, std::string& out) {
  out += "{\"lv\":";
  appendInt(out, s.level);
  out += ",\"w\":";
  appendInt(out, s.w);
  out += ",\"h\":";
  appendInt(out, s.h);
  out += ",\"atk\":";
  appendInt(out, s.passes);
  out += ",\"cells\":[";
  for (std::size_t i = 0; i < s.codes.size(); ++i) {
    if (i > 0) out += ',';
    out += '[';
    appendInt(out, grid::codeId(s.codes[i]));  // the camp
    out += ',';
    appendInt(out, grid::codeCount(s.codes[i]));
    out += ']';
  }
  out += "],\"undercover\":";
  appendCell(out, s.undercover);
  out += ",\"magician\":";
  if (s.magician < 0)
    out += "null";
  else
    appendCell(out, s.magician);
  out += ",\"bottom_x\":";
  appendInt(out, s.bottomX);
  out += ",\"lines\":[";
  for (std::size_t i = 0; i < s.lines.size(); ++i) {
    if (i > 0) out += ',';
    // The named line values must stay apart from the excuse indexes, which start at 0 and are
    // printed from 1: index 0 becomes 1.
    switch (const int l = s.lines[i]) {
      case rules::kLineNone: out += "null"; break;
      case rules::kLineMagic: out += "\"magic\""; break;
      case rules::kLineBottom: out += "\"bottom\""; break;
      default: appendInt(out, l + 1);
    }
  }
  out += "],\"rng_after\":";
  appendInt(out, s.rngAfter);
  out += ",\"candidates\":";
  appendInt(out, candidates);
  out += "}\n";
}

bool sameTerminal(int a, int b) {
  struct stat sa {
  }, sb{};
  return isatty(a) == 1 && isatty(b) == 1 && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 &&
         sa.st_rdev == sb.st_rdev;
}

int runLevels(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const LevelsRun& run) {
  LevelsOptions o;
  if (const int done = parseLevelsOptions(args, o, out, err); done >= 0) return done;
  if (!o.report.empty()) {
    std::vector<report::Config> configs;
    for (const int size : o.sizes)
      for (const int passes : o.passesList) configs.push_back({size, passes});
    return report::writeReport(o.report, configs, o.from, o.to, run.stop, run.progress, err);
  }
  std::string buf;
  buf.reserve(kChunk + 4096);
  const auto flush = [&] {
    out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    buf.clear();
    return static_cast<bool>(out);
  };
  rules::LineOrder order = rules::tableOrder();
  ProgressLine progress(err, run.progress && !run.outputOnProgressTerminal,
                        static_cast<long long>(o.to) - o.from + 1);
  bool stopped = false;
  // Stops on the last level rather than past it, so --to may be the largest int.
  for (int lv = o.from;; ++lv) {
    if (run.stop && run.stop->load(std::memory_order_relaxed)) {
      stopped = true;
      break;
    }
    const rules::LevelSetup s = rules::setUpLevel(lv, o.size, o.passes, order);
    appendLevelLine(s, rules::candidates(s), buf);
    if (buf.size() >= kChunk) {
      if (!flush()) break;
      progress.show(static_cast<long long>(lv) - o.from + 1);
    }
    if (lv == o.to) break;
  }
  // The buffer holds whole lines only, so a stopped dump still ends on one.
  if (!buf.empty()) flush();
  progress.finish();
  if (!cli::written(out, err, "undercover-levels")) return 1;
  if (stopped) {
    err << "undercover-levels: stopped\n";
    return 130;
  }
  return 0;
}

}  // namespace uc
