#include "platform/safe_area.h"

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/scene.h"

namespace uc {

UC_REGISTER_COMPONENT(SafeArea);
UC_REGISTER_COMPONENT(Load);

void SafeArea::onCreated() {
  Engine* e = Engine::current();
  if (!e) {
    EngineLog::error("安全区: 没有运行的引擎 " + object().path());
    return;
  }
  fit(rect(), e->screenSize(), e->safeArea());
}

void SafeArea::fit(UiRect& rect, Vec2 screen, Rect safe) {
  // A zero size would make every anchor infinite or NaN.
  if (!(screen.x > 0) || !(screen.y > 0)) {
    EngineLog::error("安全区: 屏幕尺寸无效 " + rect.object().path());
    return;
  }
  // The offsets from the anchors stay as they are, so the rectangle moves with its
  // anchors; the engine keeps the local position instead, which would only resize it.
  const Vec2 offset = rect.anchoredPosition();
  rect.setAnchorMin({safe.x / screen.x, safe.y / screen.y});
  rect.setAnchorMax({(safe.x + safe.w) / screen.x, (safe.y + safe.h) / screen.y});
  rect.setAnchoredPosition(offset);
}

}  // namespace uc
