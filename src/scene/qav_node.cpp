#include "scene/qav_node.h"

namespace uc {

std::unordered_map<const UiRect*, std::shared_ptr<Node>> QavNode::QavOpacityMap_;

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
  if (!slot) slot = buildOpacityGroup(tran);
  return slot;
}

void QavNode::clearMaps() { QavOpacityMap_.clear(); }

}  // namespace uc
