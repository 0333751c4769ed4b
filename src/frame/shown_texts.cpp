#include "frame/shown_texts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/scene.h"

namespace uc {

namespace {

// Opaque enough that what lies under it cannot be read.
constexpr float kCoverAlpha = 0.9f;
// Faded out too far to be read.
constexpr float kUnseenAlpha = 0.1f;

Vec2 centre(const Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

bool inside(const Rect& r, Vec2 p) {
  return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

struct Drawn {
  const std::string* text;  // null: a covering image
  Rect bounds;
};

// Images and texts in drawing order: roots by their canvas's sorting order, then depth first.
void collect(UiObject& o, std::vector<Drawn>& out) {
  if (!o.activeSelf()) return;
  if (const auto* i = o.get<UiImage>(); i && i->color().a >= kCoverAlpha)
    out.push_back({nullptr, worldBounds(o.rect())});
  if (const auto* t = o.get<UiText>(); t && !t->text().empty() && t->color().a > kUnseenAlpha)
    out.push_back({&t->text(), worldBounds(o.rect())});
  for (const auto& c : o.children()) collect(*c, out);
}

}  // namespace

Rect worldBounds(const UiRect& t) {
  const Rect r = t.rect();
  float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const Vec3 c : {Vec3{r.x, r.y, 0}, Vec3{r.x + r.w, r.y, 0}, Vec3{r.x, r.y + r.h, 0},
                       Vec3{r.x + r.w, r.y + r.h, 0}}) {
    const Vec3 w = t.localToWorld(c);
    x0 = std::min(x0, w.x), y0 = std::min(y0, w.y), x1 = std::max(x1, w.x), y1 = std::max(y1, w.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<std::string> shownTexts(Scene& scene, const std::vector<AccessItem>& targets) {
  std::vector<UiObject*> roots = scene.roots();
  const auto order = [](const UiObject* r) {
    const Canvas* cv = r->get<Canvas>();
    return cv ? cv->sortingOrder : 0;
  };
  std::stable_sort(roots.begin(), roots.end(),
                   [&](const UiObject* a, const UiObject* b) { return order(a) < order(b); });
  std::vector<Drawn> drawn;
  for (UiObject* r : roots) collect(*r, drawn);

  std::vector<std::pair<Vec2, const std::string*>> found;
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    if (!drawn[k].text) continue;
    const Vec2 c = centre(drawn[k].bounds);
    const auto covers = [&](const Drawn& d) { return !d.text && inside(d.bounds, c); };
    if (std::any_of(drawn.begin() + static_cast<long>(k) + 1, drawn.end(), covers)) continue;
    if (std::any_of(targets.begin(), targets.end(),
                    [&](const AccessItem& t) { return inside(t.rect, c); }))
      continue;
    found.emplace_back(c, drawn[k].text);
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (std::fabs(a.first.y - b.first.y) > 40) return a.first.y > b.first.y;
    return a.first.x < b.first.x;
  });
  std::vector<std::string> out;
  out.reserve(found.size());
  for (const auto& f : found) out.push_back(*f.second);
  return out;
}

}  // namespace uc
