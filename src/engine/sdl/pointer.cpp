/*
 * Replays queued window events against one pointer state that outlives the call, emitting a
 * snapshot per accepted event. Positions are mapped with the window size given to take, not the
 * size when pushed.
 */
#include "engine/sdl/pointer.h"

#include <algorithm>
#include <cmath>

namespace uc {

Rect letterboxRect(int windowW, int windowH) {
  // At least 1, so a zero-sized window still gives a positive scale and windowToCanvas doesn't
  // divide by zero.
  const float w = static_cast<float>(std::max(windowW, 1));
  const float h = static_cast<float>(std::max(windowH, 1));
  const Vec2 c = canvasSize();
  const float scale = std::min(w / c.x, h / c.y);
  const float vw = c.x * scale, vh = c.y * scale;
  return {std::round((w - vw) / 2), std::round((h - vh) / 2), vw, vh};
}

std::optional<Vec2> windowToCanvas(int windowW, int windowH, float x, float y) {
  const Rect r = letterboxRect(windowW, windowH);
  if (x < r.x || y < r.y || x >= r.x + r.w || y >= r.y + r.h) return std::nullopt;
  const Vec2 c = canvasSize();
  // The flip puts the top edge at y = c.y; y = 0 is never reached, as the bottom edge is excluded.
  return Vec2{(x - r.x) * c.x / r.w, c.y - (y - r.y) * c.y / r.h};
}

std::vector<PointerState> PointerFunnel::take(int windowW, int windowH) {
  std::vector<PointerState> out;
  for (const Ev& ev : queue_) {
    const auto at = windowToCanvas(windowW, windowH, ev.x, ev.y);
    if (ev.kind == Kind::Press) {
      if (state_.down || !at) continue;
      state_ = {true, at->x, at->y};
    } else if (ev.kind == Kind::Release) {
      // Also drops the release of a press that began in a bar.
      if (!state_.down) continue;
      if (at) state_.x = at->x, state_.y = at->y;
      state_.down = false;
    } else {
      if (!at) continue;
      state_.x = at->x, state_.y = at->y;
    }
    out.push_back(state_);
  }
  queue_.clear();
  return out;
}

}  // namespace uc
