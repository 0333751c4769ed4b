// Opacity groups: what `_opacity` fades for an element. A group holds, walking the
// element's subtree depth-first (the element first), every image, and the text of
// each element that has no image. The groups are cached per element; the scene
// registry's rebuild after every scene load empties the cache (QavNode::retireMaps),
// and the facade's `QavNode::QavOpacityMap_` is this cache.
#pragma once

#include <memory>
#include <unordered_map>

namespace uc {

class Node;
class UiRect;

struct OpacityGroups {
  // Element -> its group, built on first use and reused until emptied. Elements
  // created later under the element are not in its cached group. An entry also goes
  // when its element is destroyed, so a later element at the same address never finds
  // it. Never destroyed itself (elements torn down at exit still erase).
  static std::unordered_map<const UiRect*, std::shared_ptr<Node>>& cache();

  // The cached group of `tran`, built on first use.
  static std::shared_ptr<Node> of(UiRect& tran);
  // A new group for `tran`, not cached.
  static std::shared_ptr<Node> build(UiRect& tran);
  // Appends the opacity group of `parent` to the group's images and texts.
  static void gather(Node& n, UiRect& parent);
  // Empties the cache.
  static void clear() { cache().clear(); }
};

}  // namespace uc
