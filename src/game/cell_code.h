// What the undercover board keeps in the flag bit of a cell's number code
// (model/grid_codes.h): the flag marks the undercover.
#pragma once

#include "model/grid_codes.h"

namespace uc::cell {

constexpr int kUndercover = grid::kFlag;  // 256
constexpr bool isUndercover(int code) { return grid::codeHasFlag(code); }

}  // namespace uc::cell
