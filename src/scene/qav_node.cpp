#include "scene/qav_node.h"

#include "model/pool.h"

namespace uc {

std::unordered_map<const UiRect*, std::shared_ptr<Node>>& QavNode::QavOpacityMap_ =
    *new std::unordered_map<const UiRect*, std::shared_ptr<Node>>();

std::shared_ptr<Node> QavNode::buildOpacityGroup(UiRect& tran) {
  auto group = std::make_shared<Node>();
  tran.object().walk([&](UiObject& o) {
    if (auto* image = o.get<UiImage>())
      group->sprites.push_back(image);
    else if (auto* text = o.get<UiText>())
      group->texts.push_back(text);
  });
  return group;
}

std::shared_ptr<Node> QavNode::opacityGroup(UiRect& tran) {
  std::shared_ptr<Node>& slot = QavOpacityMap_[&tran];
  if (slot) return slot;
  slot = buildOpacityGroup(tran);
  BindingGuard::of(tran.object()).onDestroy.push_back([key = &tran, raw = slot.get()] {
    auto it = QavOpacityMap_.find(key);
    if (it != QavOpacityMap_.end() && it->second.get() == raw) QavOpacityMap_.erase(it);
  });
  return slot;
}

void QavNode::clearMaps() { QavOpacityMap_.clear(); }

}  // namespace uc
