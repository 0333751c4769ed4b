// Merging the changed areas of a frame into the few rectangles that are redrawn.
// Plain geometry (no SDL), so it can be checked on its own.
#pragma once

#include <vector>

namespace uc {

// Canvas pixels, y down.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect&) const = default;
};

struct AreaRules {
  int near = 4;            // areas closer than this become one
  unsigned maxAreas = 16;  // more than this: the whole canvas
};

// The areas to redraw for the `changed` rectangles: rectangles overlapping or within
// `near` pixels of each other become their bounding box, and an area grows to take in
// every `clipSensitive` rectangle it overlaps (an item that does not draw the same
// pixels cut by a clip as drawn whole), until nothing changes. `{whole}` when more
// than `maxAreas` areas remain or they cover more than half of `whole`; empty when
// nothing changed. The areas come back disjoint, in no particular order.
std::vector<PixelRect> mergeChangedAreas(std::vector<PixelRect> changed,
                                         const std::vector<PixelRect>& clipSensitive,
                                         const PixelRect& whole, const AreaRules& rules = {});

}  // namespace uc
