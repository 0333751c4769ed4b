// The rules of the undercover hunt as plain functions over plain data: the level
// set-up (camps, undercover, attack passes, magician, dialogue lines), the tap
// outcome and the end text. Nothing here touches a scene; the board applies the
// results to its blocks, and the level dump and the analyser call the same code.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace uc::rules {

constexpr int kExcuseLines = 15;

// Line numbers a cell can get besides an excuse line (0..14, table order).
constexpr int kLineNone = -1;    // the undercover: no line
constexpr int kLineMagic = -2;   // the magician's line
constexpr int kLineBottom = -3;  // the bottom-row line

// Order of the excuse lines: entry i is the table number (0..14) of the i-th line.
using LineOrder = std::array<int, kExcuseLines>;
LineOrder tableOrder();

struct LevelSetup {
  int level = 1;
  int w = 3, h = 3;
  int passes = 1;
  // Number codes (camp id, undercover flag 256, count << 9) in run order: bottom row
  // first, x ascending; cell i is (i % w, i / w).
  std::vector<int> codes;
  // The line of each cell in run order: 0..14 (table number), or a kLine* value.
  std::vector<int> lines;
  // Packed cells (x + y * 32768).
  int undercover = 0;
  int magician = -1;  // -1: the undercover attacked nobody
  int bottomX = 0;
  // The generator's state after the set-up; the level's taps draw from here.
  std::int32_t rngAfter = 0;
  // Pop-in delay index of each cell in run order (the wait is 0.1 s times it).
  std::vector<int> popIndex;
};

// Sets level `level` up on a size x size board with `passes` attack passes: seeds
// the generator with the level, shuffles `order` in place (the lines of the previous
// level's order), and makes every draw of the set-up in the game's order.
LevelSetup setUpLevel(int level, int size, int passes, LineOrder& order);

// What a wrong tap does, drawn from the generator state (which it advances).
enum class TapKind { Excuse, AdvertKing, Pointing };
struct TapOutcome {
  TapKind kind = TapKind::Excuse;
  int accused = -1;  // Pointing: the packed cell pointed at
};
TapOutcome drawWrongTap(std::int32_t& rng, int tapped, int undercover, int w, int h);

// The end text chosen from the wrong accusations (a) on a board of `cells` cells.
std::string_view endText(int wrong, int cells);

}  // namespace uc::rules
