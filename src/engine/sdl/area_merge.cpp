#include "engine/sdl/area_merge.h"

#include <algorithm>
#include <cstddef>

namespace uc {

namespace {

bool overlaps(const PixelRect& a, const PixelRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
bool contains(const PixelRect& outer, const PixelRect& in) {
  return outer.x <= in.x && outer.y <= in.y && in.x + in.w <= outer.x + outer.w &&
         in.y + in.h <= outer.y + outer.h;
}
PixelRect unite(const PixelRect& a, const PixelRect& b) {
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}
PixelRect grown(const PixelRect& r, int by) {
  return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by};
}
long area(const PixelRect& r) { return long(r.w) * long(r.h); }

// Which rectangles touch each square cell of the canvas: a rectangle is looked up
// among its neighbours only, instead of among all of them.
class Grid {
 public:
  static constexpr int kCell = 64;
  explicit Grid(const PixelRect& whole)
      : x0_(whole.x),
        y0_(whole.y),
        cols_(std::max(1, (whole.w + kCell - 1) / kCell)),
        rows_(std::max(1, (whole.h + kCell - 1) / kCell)),
        cells_(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_)) {}
  void add(int id, const PixelRect& r) {
    visit(r, [id](std::vector<int>& cell) { cell.push_back(id); });
  }
  // Calls f with the list of every cell r touches (cells beyond the edges are the
  // edge cells).
  template <class F>
  void visit(const PixelRect& r, F&& f) {
    const auto col = [&](int x) { return std::clamp((x - x0_) / kCell, 0, cols_ - 1); };
    const auto row = [&](int y) { return std::clamp((y - y0_) / kCell, 0, rows_ - 1); };
    const int c0 = col(std::max(r.x, x0_)), c1 = col(std::max(r.x + r.w - 1, x0_));
    const int r0 = row(std::max(r.y, y0_)), r1 = row(std::max(r.y + r.h - 1, y0_));
    for (int y = r0; y <= r1; ++y)
      for (int x = c0; x <= c1; ++x)
        f(cells_[static_cast<std::size_t>(y) * static_cast<std::size_t>(cols_) +
                 static_cast<std::size_t>(x)]);
  }

 private:
  int x0_, y0_, cols_, rows_;
  std::vector<std::vector<int>> cells_;
};

}  // namespace

// Each changed rectangle is added in turn to a set of areas kept disjoint and apart:
// it swallows the areas near it and the clip-sensitive rectangles it overlaps until it
// grows no more. Merging only ever grows areas, so the result is the one merging in
// any order gives. Those areas are disjoint and every later one covers them, so once
// they cover more than half the canvas the answer is the whole canvas, and the
// largest rectangles go first to find that out early.
std::vector<PixelRect> mergeChangedAreas(std::vector<PixelRect> changed,
                                         const std::vector<PixelRect>& clipSensitive,
                                         const PixelRect& whole, const AreaRules& rules) {
  std::erase_if(changed, [](const PixelRect& r) { return r.w <= 0 || r.h <= 0; });
  if (changed.empty()) return {};
  const long half = area(whole) / 2;
  std::stable_sort(changed.begin(), changed.end(),
                   [](const PixelRect& a, const PixelRect& b) { return area(a) > area(b); });
  if (area(changed.front()) > half) return {whole};

  Grid items(whole), areas(whole);
  std::vector<char> absorbed(clipSensitive.size(), 0);
  for (std::size_t i = 0; i < clipSensitive.size(); ++i)
    if (clipSensitive[i].w > 0 && clipSensitive[i].h > 0)
      items.add(static_cast<int>(i), clipSensitive[i]);
  std::vector<PixelRect> found;
  std::vector<char> alive;
  long covered = 0;
  std::size_t count = 0;
  for (PixelRect r : changed) {
    bool inside = false;
    areas.visit(r, [&](std::vector<int>& cell) {
      std::erase_if(cell, [&](int id) { return !alive[static_cast<std::size_t>(id)]; });
      for (int id : cell) inside = inside || contains(found[static_cast<std::size_t>(id)], r);
    });
    if (inside) continue;
    for (bool grew = true; grew;) {
      grew = false;
      const PixelRect reach = grown(r, rules.near);
      areas.visit(reach, [&](std::vector<int>& cell) {
        for (int id : cell) {
          const auto i = static_cast<std::size_t>(id);
          if (!alive[i] || !overlaps(reach, found[i])) continue;
          r = unite(r, found[i]);
          alive[i] = 0;
          covered -= area(found[i]);
          --count;
          grew = true;
        }
      });
      items.visit(r, [&](std::vector<int>& cell) {
        std::erase_if(cell, [&](int id) { return absorbed[static_cast<std::size_t>(id)] != 0; });
        for (int id : cell) {
          const auto i = static_cast<std::size_t>(id);
          if (absorbed[i] || !overlaps(r, clipSensitive[i])) continue;
          r = unite(r, clipSensitive[i]);
          absorbed[i] = 1;
          grew = true;
        }
      });
    }
    areas.add(static_cast<int>(found.size()), r);
    found.push_back(r);
    alive.push_back(1);
    covered += area(r);
    ++count;
    if (covered > half) return {whole};
  }
  if (count > rules.maxAreas) return {whole};
  std::vector<PixelRect> out;
  out.reserve(count);
  for (std::size_t i = 0; i < found.size(); ++i)
    if (alive[i]) out.push_back(found[i]);
  return out;
}

}  // namespace uc
