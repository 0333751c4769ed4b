// Statics of the scene registry. For now the opacity-group cache lives here; the
// registry's maps join it, and its rebuild after every scene load empties them all.
#pragma once

#include <memory>
#include <unordered_map>

#include "engine/object.h"
#include "model/node.h"

namespace uc {

struct QavNode {
  // Opacity group of an element, built once and reused until the next rebuild.
  // Elements created later under the element are not in its cached group. An entry
  // also goes when its element is destroyed, so a later element at the same address
  // never finds it. Never destroyed itself (elements torn down at exit still erase).
  static std::unordered_map<const UiRect*, std::shared_ptr<Node>>& QavOpacityMap_;

  // The cached group of `tran`, built on first use.
  static std::shared_ptr<Node> opacityGroup(UiRect& tran);
  // A new group: walking the subtree depth-first (the element first), every image,
  // and the text of each element that has no image.
  static std::shared_ptr<Node> buildOpacityGroup(UiRect& tran);
  // Empties the scene-scoped maps; the rebuild after each scene load calls it.
  static void clearMaps();
};

}  // namespace uc
