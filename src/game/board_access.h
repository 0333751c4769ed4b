// What the keyboard and screen readers reach on the board: one target a cell, named by
// its camp, how often it was attacked and the marks it shows ("粉军，被攻击 2 次").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/input.h"

namespace uc {

class UiObject;
class Zada;

// The spoken name of a cell from its number code and the marks shown on its block.
struct CellMarks {
  bool accused = false, pointedAt = false, undercover = false, escaped = false, magician = false;
};
std::string cellName(int code, const CellMarks& marks);

// Every cell that holds a block, in run order, with its canvas rectangle.
void boardTargets(Zada& board, std::vector<AccessItem>& out);

// The spoken name of a top-strip button whose label says too little: the sound switch
// with its state ("声音：开"), a button that opens a window by the window's title
// ("玩法说明"); empty for the others.
std::string stripButtonName(UiObject& button);

// Hands a line of dialogue or an end text to screen readers (the page's live region).
void announceLine(std::string_view line);

// Makes the board's cells the driver's main targets; called when the board installs
// itself as the main touch handler.
void installBoardAccess(Zada& board);

}  // namespace uc
