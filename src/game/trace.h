// A trace of what happened in play, one JSON line an event with its frame number:
// level starts, taps and their outcomes, lines typed, mystery-box outcomes, end
// texts, saved levels (and levels the store could only hold), windows shown and
// hidden. A recorded pointer script replays to the same bytes.
#pragma once

#include <ostream>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "game/level_rules.h"

namespace uc {

struct GameTrace {
  // Where the lines go; null turns the trace off.
  static void open(std::ostream* out);
  static bool on() { return out_ != nullptr; }

  static void levelStart(int level, int size, int passes, const std::vector<int>& codes);
  // The outcome by its name (rules::tapName), with the accused cell of a pointing.
  static void tap(Vec3 p, int cell, const rules::TapOutcome& o);
  static void line(std::string_view text);
  // The mystery box's draw; null when it drew nothing (a decided level).
  static void box(int drawn);
  // The end text, and the line beneath it when there is one (`note`).
  static void endText(std::string_view text, std::string_view note = {});
  // The level saved: `saved` when the store holds it durably, else `save` with
  // `"held":true` (a full disk, a newer version's file, a read-only one).
  static void saved(int level, bool held = false);
  // The tutorial page turned to (0 is the first).
  static void page(int page);
  // A window shown or hidden (opening starts its pop, closing ends it).
  static void window(std::string_view key, bool shown);

  // A JSON string literal of `s`; invalid UTF-8 bytes become U+FFFD.
  static std::string quote(std::string_view s);
  // The first `n` characters (code points) of `s`.
  static std::string_view head(std::string_view s, std::size_t n);

 private:
  static void write(std::string_view event, std::string_view fields);
  static std::ostream* out_;
};

}  // namespace uc
