// What the player can deduce from a board: which cells could be the undercover, given
// only what is shown (each cell's camp and attack count), the number of attack passes
// and the board size. Plain functions over plain data, like the level rules.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "game/level_rules.h"

namespace uc::rules {

// The largest board the analyser takes (an 8 x 8 board, or any w x h with w * h cells).
constexpr int kMaxAnalysedCells = 64;

// `codes` are number codes in run order (cell i is (i % w, i / w)); only the camp (bits
// 0-7) and the count (bits 9 and up) are read, never the undercover flag.
//
// True when some choice of targets in every one of `passes` passes, with cell `u`
// attacking a neighbour of its own camp and every other cell one of the other camp,
// gives exactly the shown counts. False also for a board it does not take (sizes below
// 1, more than kMaxAnalysedCells cells, codes not w * h long, negative counts, passes
// below 1) and for u outside the board.
bool couldBeUndercover(std::span<const int> codes, int w, int h, int passes, int u);

// How many cells could be the undercover; -1 for a board it does not take.
int candidates(std::span<const int> codes, int w, int h, int passes);
int candidates(const LevelSetup& s);
// Which cells could be the undercover: bit i for cell i in run order (a board has at
// most kMaxAnalysedCells cells); 0 for a board it does not take.
std::uint64_t candidateCells(std::span<const int> codes, int w, int h, int passes);
std::uint64_t candidateCells(const LevelSetup& s);

// The line the end window adds beneath the end text when a level is found and its
// counts had left more than one suspect (the player may have had to guess); empty
// otherwise.
std::string cluesNote(const LevelSetup& s);

}  // namespace uc::rules
