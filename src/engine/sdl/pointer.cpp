#include "engine/sdl/pointer.h"

#include <algorithm>
#include <cmath>

namespace uc {

Rect letterboxRect(int windowW, int windowH) {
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
  return Vec2{(x - r.x) * c.x / r.w, c.y - (y - r.y) * c.y / r.h};
}

void PointerFunnel::apply(int windowW, int windowH, PointerState& pointer) {
  bool changed = false;
  while (!queue_.empty()) {
    const Ev ev = queue_.front();
    const auto at = windowToCanvas(windowW, windowH, ev.x, ev.y);
    if (ev.kind == Kind::Move) {
      if (at) pointer.x = at->x, pointer.y = at->y;
    } else if (ev.kind == Kind::Press) {
      if (!held_ && at) {
        if (changed) break;
        held_ = changed = true;
        pointer = {true, at->x, at->y};
      }
    } else if (held_) {
      if (changed) break;
      if (at) pointer.x = at->x, pointer.y = at->y;
      held_ = false;
      changed = true;
      pointer.down = false;
    }
    queue_.pop_front();
  }
}

}  // namespace uc
