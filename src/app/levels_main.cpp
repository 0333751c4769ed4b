#include "app/levels_main.h"

#include <charconv>
#include <limits>
#include <string_view>

#include "app/cli.h"
#include "game/level_analysis.h"
#include "model/setting.h"

namespace uc {

namespace {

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

// Output is written in chunks of about this size.
constexpr std::size_t kChunk = 1 << 16;

}  // namespace

std::unique_ptr<CLI::App> levelsApp(LevelsOptions& o) {
  auto app = cli::makeApp(
      "undercover-levels",
      "Prints one JSON line per level, as levels A to B are set up when played in order\n"
      "from app start on an N x N board with P attack passes:\n"
      "  {\"lv\":1,\"w\":3,\"h\":3,\"atk\":1,\"cells\":[[camp,count],...],\"undercover\":[x,y],\n"
      "   \"magician\":[x,y] or null,\"bottom_x\":x,\"lines\":[...],\"rng_after\":N,"
      "\"candidates\":K}\n"
      "cells and lines run bottom row first, x ascending; a line is the excuse line's\n"
      "number (1-15), \"bottom\", \"magic\", or null for the undercover. candidates is how\n"
      "many cells could be the undercover from what the player sees.");
  constexpr long long kIntMin = std::numeric_limits<int>::min();
  constexpr long long kIntMax = std::numeric_limits<int>::max();
  app->add_option("--size", o.size, "board side; the game uses 2 to 4")
      ->capture_default_str()
      ->option_text("N")
      ->transform(cli::whole(kLevelsMinSize, kLevelsMaxSize))
      ->group(cli::kRunning);
  app->add_option("--passes", o.passes, "attack passes")
      ->capture_default_str()
      ->option_text("P")
      ->transform(cli::whole(1, kLevelsMaxPasses))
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
  return app;
}

int parseLevelsOptions(const std::vector<std::string>& args, LevelsOptions& o, std::ostream& out,
                       std::ostream& err) {
  const auto app = levelsApp(o);
  if (const auto done = cli::parse(*app, args, out, err)) return *done;
  if (app->count("--to") == 0) o.to = o.from;
  if (o.from > o.to) {
    err << "undercover-levels: --from " << o.from << " is after --to " << o.to << '\n';
    return 2;
  }
  return -1;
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
    appendInt(out, s.codes[i] & 255);  // the camp
    out += ',';
    appendInt(out, s.codes[i] >> 9);  // the count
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

int runLevels(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  LevelsOptions o;
  if (const int done = parseLevelsOptions(args, o, out, err); done >= 0) return done;
  std::string buf;
  buf.reserve(kChunk + 4096);
  const auto flush = [&] {
    out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    buf.clear();
    return static_cast<bool>(out);
  };
  rules::LineOrder order = rules::tableOrder();
  // Stops on the last level rather than past it, so --to may be the largest int.
  for (int lv = o.from;; ++lv) {
    const rules::LevelSetup s = rules::setUpLevel(lv, o.size, o.passes, order);
    appendLevelLine(s, rules::candidates(s), buf);
    if (buf.size() >= kChunk && !flush()) break;
    if (lv == o.to) break;
  }
  if (!buf.empty()) flush();
  out.flush();
  if (!out) {
    err << "undercover-levels: could not write the output\n";
    return 1;
  }
  return 0;
}

}  // namespace uc
