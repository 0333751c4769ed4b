// The two conventions every user of the board's cells shares, written once: the
// layout of the number code stored in a cell of the integer grid, and the order in
// which a cell's neighbours are listed. The grids and the game's rules and tools all
// read them from here.
#pragma once

#include <array>

namespace uc::grid {

// Number code: an id in bits 0-7, a flag in bit 8 (what it marks is the game's), a
// signed count from bit 9 up.
constexpr int kIdBits = 8;
constexpr int kIdMask = (1 << kIdBits) - 1;  // 255
constexpr int kFlag = 1 << kIdBits;          // 256
constexpr int kCountShift = kIdBits + 1;     // 9

constexpr int codeId(int code) { return code & kIdMask; }
constexpr bool codeHasFlag(int code) { return (code & kFlag) != 0; }
// Arithmetic shift: a negative code has a negative count.
constexpr int codeCount(int code) { return code >> kCountShift; }
// Count changes wrap like the 32-bit sums they are, never overflowing.
constexpr int codeAdd(int code, int k) {
  return static_cast<int>(static_cast<unsigned>(code) + (static_cast<unsigned>(k) << kCountShift));
}
constexpr int codeSub(int code, int k) {
  return static_cast<int>(static_cast<unsigned>(code) - (static_cast<unsigned>(k) << kCountShift));
}

// The neighbours of a cell, in the order every search lists them: right, left, below,
// above.
struct Step {
  int dx, dy;
};
inline constexpr std::array<Step, 4> kNeighbourOrder{{{1, 0}, {-1, 0}, {0, -1}, {0, 1}}};

// Calls f(nx, ny) for every neighbour of (x, y) inside a w x h grid, in that order.
template <class F>
constexpr void forNeighbours(int x, int y, int w, int h, F&& f) {
  for (const Step s : kNeighbourOrder) {
    const int nx = x + s.dx, ny = y + s.dy;
    if (nx >= 0 && nx < w && ny >= 0 && ny < h) f(nx, ny);
  }
}

}  // namespace uc::grid
