// What the back end hands the engine each frame (pointer events in order, keys, taps
// asked for by a screen reader) and what the framework hands back for screen readers
// (the targets a player can reach and the lines to read out).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/math.h"

namespace uc {

// The primary pointer: down or up, and where, in canvas pixels (y up).
struct PointerState {
  bool down = false;
  float x = 0, y = 0;
  constexpr bool operator==(const PointerState&) const = default;
};

enum class Key { None, Left, Right, Up, Down, Enter, Space };

// One target a keyboard or a screen reader can reach: a button or a board cell.
struct AccessItem {
  std::string name;  // what a screen reader says
  Rect rect;         // canvas pixels, y up
  int row = -1;      // board cells: row from the top and column; -1 for buttons
  int col = -1;
  bool main = false;  // a window's main button: the keyboard focus starts there
  bool operator==(const AccessItem&) const = default;
};

// This frame's input. The back end fills it before the frame; the frame's scripts read
// it; the engine empties it when the frame ends.
struct FrameInput {
  // The pointer's state after each event of the frame, in the order they came.
  std::vector<PointerState> pointer;
  std::vector<Key> keys;
  // Taps a screen reader asked for, by index into the published targets.
  std::vector<int> activations;
  bool empty() const { return pointer.empty() && keys.empty() && activations.empty(); }
};

// Published by the framework, read by the back end (the web page's mirror).
class Accessibility {
 public:
  // The reachable targets in reading order; the revision grows only on a change.
  void publish(std::vector<AccessItem> items) {
    if (items == items_) return;
    items_ = std::move(items);
    ++revision_;
  }
  const std::vector<AccessItem>& items() const { return items_; }
  // The texts a sighted player reads, in reading order (the targets' labels aside).
  void publishTexts(std::vector<std::string> texts) {
    if (texts == texts_) return;
    texts_ = std::move(texts);
    ++revision_;
  }
  const std::vector<std::string>& texts() const { return texts_; }
  long revision() const { return revision_; }
  // Set by a back end that shows the targets (the web page's mirror): only then are they
  // gathered every frame the scene changes.
  bool listening = false;
  // Set at the first key: from then on every scene shows the keyboard focus.
  bool keyboardUsed = false;
  // A line for the live region (a line of dialogue, an end text).
  // Only the last few wait: where no live region takes them, nothing piles up.
  void announce(std::string line) {
    if (spoken_.size() >= 16) spoken_.erase(spoken_.begin());
    spoken_.push_back(std::move(line));
  }
  // The lines announced since the last call.
  std::vector<std::string> takeSpoken() { return std::exchange(spoken_, {}); }

 private:
  std::vector<AccessItem> items_;
  std::vector<std::string> texts_;
  long revision_ = 0;
  std::vector<std::string> spoken_;
};

}  // namespace uc
