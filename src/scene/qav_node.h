// Statics of the scene registry: the registry map (key -> the elements registered
// under it), and the opacity-group cache of the anim layer (anim/opacity_group.h) under
// its design name. The rebuild after every scene load empties them both, then
// registers the scene's elements through _mapAdd.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "anim/opacity_group.h"
#include "engine/object.h"
#include "model/data.h"
#include "model/node.h"

namespace uc {

struct QavNode {
  // The registry. One key may address several elements; they sit in its group in
  // registration order. Groups have stable addresses until the next rebuild, so
  // timelines may borrow them. An element leaves every group it joined when it is
  // freed (a scene unloading), so a group never points at a dead element. Never
  // destroyed itself, for the same reason as the cache below.
  static NameMap<Node>& map;

  // The opacity-group cache, OpacityGroups::cache(): an element's group is built once
  // and reused until the next rebuild.
  static std::unordered_map<const UiRect*, std::shared_ptr<Node>>& QavOpacityMap_;

  // Appends the element (with its rectangle, text, image and snapshot component) to
  // the key's group, making the group when the key is new. Empty keys are keys too.
  static Node& _mapAdd(std::string_view key, UiObject& element);
  static Node& _mapAdd(std::string_view key, UiRect& element) {
    return _mapAdd(key, element.object());
  }
  // The key's group, or null; adds nothing and logs nothing.
  static Node* find(std::string_view key);
  // The group the key queries and path shortcuts act on. A key nothing registered
  // is an authoring fault: it is named once in the error log and gets an empty group
  // of its own, so every change through it does nothing and later queries of the
  // same key in this scene are quiet.
  static Node& nodeAt(std::string_view key);

  // The cached group of `tran`, built on first use (OpacityGroups::of).
  static std::shared_ptr<Node> opacityGroup(UiRect& tran) { return OpacityGroups::of(tran); }
  // A new group: walking the subtree depth-first (the element first), every image,
  // and the text of each element that has no image (OpacityGroups::build).
  static std::shared_ptr<Node> buildOpacityGroup(UiRect& tran) {
    return OpacityGroups::build(tran);
  }
  // Empties the scene-scoped maps at once (tests; the rebuild retires instead).
  static void clearMaps();

  // ---- The rebuild after each scene load (qav_registry.cpp) ----

  // True until the first rebuild since start-up has run; that scene does not fade in.
  static bool isFirstOpenGame;

  // Retires the registry and the opacity cache, makes sure "Main Camera" carries a
  // driver and a sound player, walks every loaded scene (load order, roots in scene
  // order) and takes the scene mask from the top canvas.
  static void init();
  // One element: registration by name shape, its keyword groups, then its children.
  static void init_node(UiRect& tran);
  static void _initNode_(std::string_view key, UiRect& tran);
  static void initNode2_(std::string_view key, UiRect& tran);
  static void initNode3_(UiRect& tran);
  // One keyword group ("btn", "swallow", "txt", "pool"; anything else is ignored).
  static void _initNode(std::span<const std::string> tokens, UiRect& tran);

  // A rebuild does not free the groups it replaces: timelines of a scene still loaded
  // (an additive load) may hold them. They are kept, still losing elements as these
  // are freed, until every scene loaded at the time has unloaded.
  struct Retired {
    NameMap<Node> groups;
    int scenesLeft = 0;
  };
  static std::vector<std::shared_ptr<Retired>>& retired;
  // Moves the registry into a retired batch and empties the opacity cache.
  static void retireMaps();

 private:
  // Roots a rebuild has walked: a later rebuild registers their keys and rebinds
  // their live texts (their watchers were dropped) but adds no second touch target
  // or pool.
  static std::unordered_set<const UiObject*>& walkedRoots_;
  static bool rewalk_;
};

}  // namespace uc
