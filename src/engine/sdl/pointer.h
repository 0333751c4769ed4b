// The window's one primary pointer: letterbox mapping and the order of presses.
// No SDL here, so the rules are tested on their own.
#pragma once

#include <optional>
#include <vector>

#include "engine/math.h"
#include "engine/scene.h"

namespace uc {

// Where the canvas sits in a window of this size: the largest rectangle of the
// canvas's shape, centred, with bars on the two other sides. Window pixels, y down.
Rect letterboxRect(int windowW, int windowH);

// Maps a window point (pixels, y down) to canvas pixels (y up); nothing when the
// point lies in a letterbox bar or outside the window.
std::optional<Vec2> windowToCanvas(int windowW, int windowH, float x, float y);

// Turns window mouse or touch events into the engine's pointer events, in order, each
// with its own position. A press in a letterbox bar is ignored, and so is a move there
// (the pointer stays at its last point inside); a release ends a held press wherever
// it happens, at the last point inside the canvas.
class PointerFunnel {
 public:
  enum class Kind { Press, Move, Release };
  void push(Kind kind, float windowX, float windowY) { queue_.push_back({kind, windowX, windowY}); }
  // The events pushed since the last call, each as the pointer's state after it.
  std::vector<PointerState> take(int windowW, int windowH);
  bool held() const { return state_.down; }
  const PointerState& state() const { return state_; }
  // Events left for a later frame: none, since every event is taken in its frame.
  bool pending() const { return !queue_.empty(); }

 private:
  struct Ev {
    Kind kind;
    float x, y;
  };
  std::vector<Ev> queue_;
  PointerState state_;
};

}  // namespace uc
