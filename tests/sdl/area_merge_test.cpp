// The changed areas merged by the renderer against the plain merge it replaced: every
// pair compared after every growth, until nothing changes. Merging only grows areas,
// so both must land on the same areas whatever their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <tuple>

#include "engine/sdl/area_merge.h"

namespace uc {

// Found by googletest through the argument's namespace, so it stays outside the unnamed namespace,
// where that lookup would miss it. Without it a failed comparison would not print readable
// coordinates.
void PrintTo(const PixelRect& r, std::ostream* os) {
  *os << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}

namespace {

// Right and bottom edges are exclusive: rectangles that only touch, such as x 0 to 10 and x 10 to
// 20, do not overlap.
bool overlaps(const PixelRect& a, const PixelRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
// The smallest rectangle covering both, including any gap between them.
PixelRect unite(const PixelRect& a, const PixelRect& b) {
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.x + a.w, b.x + b.w) - x0, std::max(a.y + a.h, b.y + b.h) - y0};
}
long area(const PixelRect& r) { return long(r.w) * long(r.h); }

// The renderer's first merge, quadratic and plainly right.
std::vector<PixelRect> plainMerge(std::vector<PixelRect> out, const std::vector<PixelRect>& items,
                                  const PixelRect& whole) {
  if (out.empty()) return {};
  // Ends when a full pass changes nothing. It must end, since each change either enlarges an area
  // within the bounds of the inputs or removes one from the list.
  for (bool changed = true; changed;) {
    changed = false;
    for (PixelRect& r : out)
      for (const PixelRect& it : items)
        if (overlaps(it, r)) {
          // An item never becomes an area of its own; it only stretches those it overlaps. An item
          // spanning x 105 to 305 stretches areas at 100 to 110 and 300 to 310 into 100 to 305 and
          // 105 to 310, which then overlap and merge below.
          const PixelRect u = unite(r, it);
          // An item still overlaps an area that already contains it, so only real growth may count
          // as a change, or the loop would never end.
          if (!(u == r)) r = u, changed = true;
        }
    for (std::size_t a = 0; a < out.size(); ++a)
      for (std::size_t b = a + 1; b < out.size();) {
        // Four pixels of margin on each side: an area ending at 10 reaches 14, so a neighbour
        // starting at 13 joins it and one starting at 14 does not.
        const PixelRect grown{out[a].x - 4, out[a].y - 4, out[a].w + 8, out[a].h + 8};
        if (!overlaps(grown, out[b])) {
          ++b;
          continue;
        }
        out[a] = unite(out[a], out[b]);
        out.erase(out.begin() + static_cast<long>(b));
        changed = true;
        // The grown area may now reach rectangles already passed over, so its partners are tried
        // again from the start. Areas before it get their turn in the next pass.
        b = a + 1;
      }
  }
  // No two areas overlap by now, so the sum counts each pixel once. Half of 1080 by 1920 is
  // 1036800, and exactly that much is still kept as separate areas.
  long total = 0;
  for (const PixelRect& r : out) total += area(r);
  if (out.size() > 16 || total > area(whole) / 2) return {whole};
  return out;
}

// The two merges may list the same areas in different orders, so both results are sorted on all
// four fields before comparing.
std::vector<PixelRect> sorted(std::vector<PixelRect> v) {
  std::sort(v.begin(), v.end(), [](const PixelRect& a, const PixelRect& b) {
    return std::tie(a.x, a.y, a.w, a.h) < std::tie(b.x, b.y, b.w, b.h);
  });
  return v;
}

const PixelRect kWhole{0, 0, 1080, 1920};

// Rectangles inside the canvas, most small, some in clusters, some a few pixels apart,
// with clip-sensitive items bridging them now and then.
TEST(AreaMerge, MatchesThePlainMergeOnRandomFrames) {
  // A fixed seed, so a failing round comes back when the test is run again.
  std::mt19937 rng(20261225);
  const auto uniform = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  const auto rect = [&](int cx, int cy, int spread, int maxSide) {
    const int w = uniform(1, maxSide), h = uniform(1, maxSide);
    const int x = std::clamp(cx + uniform(-spread, spread), 0, kWhole.w - w);
    const int y = std::clamp(cy + uniform(-spread, spread), 0, kWhole.h - h);
    return PixelRect{x, y, w, h};
  };
  int partial = 0, whole = 0, merged = 0;
  for (int round = 0; round < 3000; ++round) {
    // Every tenth round allows crowded clusters of up to 60 rectangles, and every seventh allows
    // sides of up to 600 pixels, which pushes some rounds towards the whole-canvas answer.
    const int clusters = uniform(1, 24), perCluster = uniform(1, round % 10 == 0 ? 60 : 6);
    const int spread = uniform(0, 120), side = uniform(2, round % 7 == 0 ? 600 : 90);
    std::vector<PixelRect> changed, items;
    for (int c = 0; c < clusters; ++c) {
      const int cx = uniform(0, kWhole.w), cy = uniform(0, kWhole.h);
      for (int i = 0; i < perCluster; ++i) changed.push_back(rect(cx, cy, spread, side));
      if (uniform(0, 3) == 0) items.push_back(rect(cx, cy, spread * 2, side * 2));
    }
    for (int i = uniform(0, 4); i > 0; --i)
      items.push_back(rect(uniform(0, kWhole.w), uniform(0, kWhole.h), 0, 300));
    const auto expected = sorted(plainMerge(changed, items, kWhole));
    const auto got = sorted(mergeChangedAreas(changed, items, kWhole));
    ASSERT_EQ(got, expected) << "round " << round << ": " << changed.size() << " rectangles, "
                             << items.size() << " clip-sensitive";
    if (expected.size() == 1 && expected[0] == kWhole)
      ++whole;
    else
      ++partial, merged += expected.size() < changed.size();
  }
  // The cases must reach both answers, and merges within the partial ones.
  EXPECT_GT(partial, 300);
  // These floors fail the test if a change to the generator leaves one kind of answer barely
  // covered.
  EXPECT_GT(whole, 300);
  EXPECT_GT(merged, 100);
}

TEST(AreaMerge, EdgeCases) {
  struct Case {
    const char* what;
    std::vector<PixelRect> changed, items, expected;
  };
  const std::vector<Case> cases = {
      {"nothing changed", {}, {{0, 0, 50, 50}}, {}},
      {"four pixels apart stay apart",
       {{0, 0, 10, 10}, {14, 0, 10, 10}},
       {},
       {{0, 0, 10, 10}, {14, 0, 10, 10}}},
      {"three pixels apart become one", {{0, 0, 10, 10}, {13, 0, 10, 10}}, {}, {{0, 0, 23, 10}}},
      // The union of the first two reaches the third, which neither reached alone.
      {"a merge brings a third one near",
       {{0, 0, 10, 10}, {13, 10, 10, 10}, {0, 23, 5, 5}},
       {},
       {{0, 0, 23, 28}}},
      {"a clip-sensitive item joins the areas it overlaps",
       {{100, 100, 10, 10}, {300, 100, 10, 10}},
       {{105, 100, 200, 5}},
       {{100, 100, 210, 10}}},
      {"a clip-sensitive item touching nothing changes nothing",
       {{100, 100, 10, 10}},
       {{200, 200, 10, 10}},
       {{100, 100, 10, 10}}},
      {"just over half the canvas is the whole canvas", {{0, 0, 1080, 961}}, {}, {kWhole}},
      {"half the canvas is not", {{0, 0, 1080, 960}}, {}, {{0, 0, 1080, 960}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sorted(mergeChangedAreas(c.changed, c.items, kWhole)), sorted(c.expected)) << c.what;
  // Seventeen apart is the whole canvas, sixteen are not.
  std::vector<PixelRect> apart;
  // Gaps of 50 pixels rule out merging, and 17 areas of 100 pixels are far below half the canvas,
  // so the count alone decides.
  for (int i = 0; i < 17; ++i) apart.push_back({i * 60, 0, 10, 10});
  EXPECT_EQ(mergeChangedAreas(apart, {}, kWhole), std::vector<PixelRect>{kWhole});
  apart.pop_back();
  EXPECT_EQ(mergeChangedAreas(apart, {}, kWhole).size(), 16u);
}

}  // namespace
}  // namespace uc
