/*
 * Collects the images and texts under an element once, then serves that group from a shared map
 * until a clear or the element's destroy hook drops it.
 */
#include "anim/opacity_group.h"

#include "engine/object.h"
#include "model/node.h"
#include "model/pool.h"

namespace uc {

std::unordered_map<const UiRect*, std::shared_ptr<Node>>& OpacityGroups::cache() {
  // Built on first use whatever the start-up order, and never destroyed.
  static auto* map = new std::unordered_map<const UiRect*, std::shared_ptr<Node>>();
  return *map;
}

void OpacityGroups::gather(Node& n, UiRect& parent) {
  parent.object().walk([&](UiObject& o) {
    if (auto* image = o.get<UiImage>())
      n.sprites.push_back(image);
    else if (auto* text = o.get<UiText>())
      n.texts.push_back(text);
  });
}

std::shared_ptr<Node> OpacityGroups::build(UiRect& tran) {
  auto group = std::make_shared<Node>();
  gather(*group, tran);
  return group;
}

std::shared_ptr<Node> OpacityGroups::of(UiRect& tran) {
  auto& map = cache();
  // Stays valid through the build below, which does not touch the map.
  std::shared_ptr<Node>& slot = map[&tran];
  if (slot) return slot;
  slot = build(tran);
  BindingGuard::of(tran.object()).onDestroy.push_back([key = &tran, raw = slot.get()] {
    auto& m = cache();
    auto it = m.find(key);
    // Emptying the cache leaves this hook registered, so after a rebuild an older hook sees a
    // different pointer and leaves the entry to the newer hook.
    if (it != m.end() && it->second.get() == raw) m.erase(it);
  });
  return slot;
}

}  // namespace uc
