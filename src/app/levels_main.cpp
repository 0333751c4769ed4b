#include "app/levels_main.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "app/level_report.h"
#include "app/progress.h"
#include "game/level_analysis.h"
#include "model/grid_codes.h"
#include "model/setting.h"

namespace uc {

namespace {

// A whole int in decimal, optionally negative, nothing else around it.
bool parseInt(std::string_view s, int& v) {
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  const auto [p, ec] = std::from_chars(s.data(), end, v);
  return ec == std::errc() && p == end;
}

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

// A comma-separated list of whole numbers, each in [lo, hi].
bool parseList(std::string_view s, int lo, int hi, std::vector<int>& out) {
  out.clear();
  for (;;) {
    const std::size_t comma = s.find(',');
    int v = 0;
    if (!parseInt(s.substr(0, comma), v) || v < lo || v > hi) return false;
    if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    if (comma == std::string_view::npos) return true;
    s.remove_prefix(comma + 1);
  }
}

// Output is written in chunks of about this size.
constexpr std::size_t kChunk = 1 << 16;

}  // namespace

const char* levelsUsage() {
  return "Usage: undercover-levels [--size N] [--passes P] [--from A] [--to B]\n"
         "       undercover-levels --report DIR [--size N,...] [--passes P,...] [--from A] [--to "
         "B]\n"
         "Prints one JSON line per level, as levels A to B are set up when played in order\n"
         "from app start on an N x N board with P attack passes:\n"
         "  "
         "{\"lv\":1,\"w\":3,\"h\":3,\"atk\":1,\"cells\":[[camp,count],...],\"undercover\":[x,y],\n"
         "   \"magician\":[x,y] or null,\"bottom_x\":x,\"lines\":[...],\"rng_after\":N,"
         "\"candidates\":K}\n"
         "cells and lines run bottom row first, x ascending; a line is the excuse line's\n"
         "number (1-15), \"bottom\", \"magic\", or null for the undercover. candidates is how\n"
         "many cells could be the undercover from what the player sees.\n"
         "  --size N     board side, 2 to 8 (default 3; the game uses 2 to 4)\n"
         "  --passes P   attack passes, 1 to 10000 (default 1)\n"
         "  --from A     first level, any int (default 1)\n"
         "  --to B       last level, any int from A on (default A)\n"
         "  --report DIR write a report for people into DIR: index.html (charts of the\n"
         "               candidates, where the undercover and the magician sit, the longest\n"
         "               runs, the first boards) and summary.json (the same figures); --size\n"
         "               and --passes may then list several values (2,3,4), one report\n"
         "               section for each pair; at most 10000000 levels\n"
         "  --help       show this text\n"
         "Ctrl-C stops a run: the dump ends on a whole line, a report writes nothing.\n";
}

bool parseLevelsOptions(const std::vector<std::string>& args, LevelsOptions& o,
                        std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    bool hasValue = false;
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    if (name == "--help" || name == "-h") {
      if (hasValue) {
        error = name + " takes no value";
        return false;
      }
      o.help = true;
      continue;
    }
    if (name != "--size" && name != "--passes" && name != "--from" && name != "--to" &&
        name != "--report") {
      error = "unknown option \"" + args[i] + "\" (see --help)";
      return false;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) {
        error = name + " needs a value (see --help)";
        return false;
      }
      value = args[++i];
    }
    int v = 0;
    const bool isInt = parseInt(value, v);
    const auto bad = [&](const std::string& why) {
      error = name + " \"" + value + "\": " + why;
      return false;
    };
    if (name == "--report") {
      if (value.empty()) return bad("must name a folder");
      o.report = value;
    } else if (name == "--size") {
      if (!parseList(value, kLevelsMinSize, kLevelsMaxSize, o.sizes))
        return bad("must be a whole number from 2 to 8 (a list of them with --report)");
      o.size = o.sizes.front();
    } else if (name == "--passes") {
      if (!parseList(value, 1, kLevelsMaxPasses, o.passesList))
        return bad("must be a whole number from 1 to " + std::to_string(kLevelsMaxPasses) +
                   " (a list of them with --report)");
      o.passes = o.passesList.front();
    } else {
      if (!isInt) return bad("must be a whole number (an int)");
      if (name == "--from") {
        o.from = v;
      } else {
        o.to = v;
        o.toGiven = true;
      }
    }
  }
  if (!o.toGiven) o.to = o.from;
  if (o.from > o.to) {
    error = "--from " + std::to_string(o.from) + " is after --to " + std::to_string(o.to);
    return false;
  }
  if (o.report.empty() && (o.sizes.size() > 1 || o.passesList.size() > 1)) {
    error = std::string(o.sizes.size() > 1 ? "--size" : "--passes") +
            " takes a list of values only with --report";
    return false;
  }
  if (!o.report.empty() && static_cast<long long>(o.to) - o.from + 1 > report::kMaxLevels) {
    error = "--report takes at most " + std::to_string(report::kMaxLevels) + " levels (--from " +
            std::to_string(o.from) + " --to " + std::to_string(o.to) + ")";
    return false;
  }
  return true;
}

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

int runLevels(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const LevelsRun& run) {
  LevelsOptions o;
  std::string error;
  if (!parseLevelsOptions(args, o, error)) {
    err << "undercover-levels: " << error << '\n';
    return 2;
  }
  if (o.help) {
    out << levelsUsage();
    return 0;
  }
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
  ProgressLine progress(err, run.progress, static_cast<long long>(o.to) - o.from + 1);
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
  out.flush();
  progress.finish();
  if (stopped && out) {
    err << "undercover-levels: stopped\n";
    return 130;
  }
  if (!out) {
    err << "undercover-levels: could not write the output\n";
    return 1;
  }
  return 0;
}

}  // namespace uc
