// The window's one primary pointer: letterbox mapping and the order of presses.
// No SDL here, so the rules are tested on their own.
#pragma once

#include <deque>
#include <optional>

#include "engine/math.h"
#include "engine/scene.h"

namespace uc {

// Where the canvas sits in a window of this size: the largest rectangle of the
// canvas's shape, centred, with bars on the two other sides. Window pixels, y down.
Rect letterboxRect(int windowW, int windowH);

// Maps a window point (pixels, y down) to canvas pixels (y up); nothing when the
// point lies in a letterbox bar or outside the window.
std::optional<Vec2> windowToCanvas(int windowW, int windowH, float x, float y);

// Turns window mouse or touch events into the engine's pointer state, once a frame.
// A press in a letterbox bar is ignored; a release ends a held press wherever it
// happens, at the last point inside the canvas. At most one press or release takes
// effect a frame, so a quick tap inside one frame is not lost; the rest waits.
class PointerFunnel {
 public:
  enum class Kind { Press, Move, Release };
  void push(Kind kind, float windowX, float windowY) { queue_.push_back({kind, windowX, windowY}); }
  void apply(int windowW, int windowH, PointerState& pointer);
  bool held() const { return held_; }
  // Events left for the next frames.
  bool pending() const { return !queue_.empty(); }

 private:
  struct Ev {
    Kind kind;
    float x, y;
  };
  std::deque<Ev> queue_;
  bool held_ = false;
};

}  // namespace uc
