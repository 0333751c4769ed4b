// The rules of the undercover hunt as plain functions over plain data: the level
// set-up (camps, undercover, attack passes, magician, dialogue lines), the tap and
// mystery-box outcomes, whether the level is decided, and the end text. Nothing here
// touches a scene; the board applies the results to its blocks, and the level dump
// and the analyser call the same code.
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

// What the tap and box rules know of the running level.
struct Play {
  int w = 3, h = 3;
  int passes = 1;
  int undercover = 0;  // packed cell
  int magician = -1;   // packed cell; -1: none
  // A level is decided once: by the found tap, the magician, or an ending box outcome.
  // After that nothing decides it again (no second end).
  bool decided = false;
};

// What a tap does. Found and Magician decide the level; on a decided level a tap on
// either of their cells is Ignored (the kind the stopped board reports for every tap).
enum class TapKind { Excuse, AdvertKing, Pointing, Found, Magician, Outside, Ignored };
// The play trace's name of a tap outcome.
std::string_view tapName(TapKind kind);
bool decides(TapKind kind);
struct TapOutcome {
  TapKind kind = TapKind::Excuse;
  int accused = -1;  // Pointing: the packed cell pointed at
};
// A tap on packed cell `tapped`; `onBoard`: a block stands there (false outside the
// grid and on an emptied cell). Only a wrong tap draws from the generator state.
TapOutcome tap(std::int32_t& rng, const Play& p, int tapped, bool onBoard);
// The draw of a wrong tap alone, from the generator state (which it advances).
TapOutcome drawWrongTap(std::int32_t& rng, int tapped, int undercover, int w, int h);

// The advert mystery box's outcomes, in the order of their draw (0 to 6).
enum class Box { AskIdeas, Nothing, Escape, NewSize, Hint, ChainFireball, MorePasses, None };
constexpr int kBoxOutcomes = 7;  // the draw is 0 to kBoxOutcomes - 1
// Escape and ChainFireball end the level.
bool decides(Box kind);
struct BoxOutcome {
  int drawn = -1;  // the draw; -1 when none was made (a decided level)
  // What happens: the draw, but a chain fireball without a magician is Nothing, and
  // a decided level (or a draw outside 0..6) gets None.
  Box kind = Box::None;
  int size = 0;    // NewSize: the new board side, another than the current one
  int passes = 0;  // MorePasses: the new number of attack passes
};
// Draws the box's outcome, or draws nothing on a decided level.
BoxOutcome box(std::int32_t& rng, const Play& p);
// The outcome of a given draw (tests and tools force one).
BoxOutcome box(std::int32_t& rng, const Play& p, int drawn);

// The block pool's scale on a size x size board, so the board keeps the size on screen
// the scene was laid out for (3 x 3).
float boardScale(int size);

// The end text chosen from the wrong accusations (a) on a board of `cells` cells.
std::string_view endText(int wrong, int cells);

}  // namespace uc::rules
