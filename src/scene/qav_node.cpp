/*
 * Holds the live registry of groups by key, together with the batches that rebuilds have retired.
 * _mapAdd fills a group and hooks the element's destruction, so that its pointers leave the live
 * and the retired groups alike. find and nodeAt look groups up, and clearMaps empties the live
 * maps only.
 */
#include "scene/qav_node.h"

#include <algorithm>
#include <string>

#include "engine/log.h"
#include "model/pool.h"
#include "model/qav_ui.h"

namespace uc {

NameMap<Node>& QavNode::map = *new NameMap<Node>();

std::unordered_map<const UiRect*, std::shared_ptr<Node>>& QavNode::QavOpacityMap_ =
    OpacityGroups::cache();

// Never destroyed, like the map: elements torn down at exit still leave these groups.
std::vector<std::shared_ptr<QavNode::Retired>>& QavNode::retired =
    *new std::vector<std::shared_ptr<QavNode::Retired>>();

namespace {

// What one registration put into a group; only compared, never followed, since the
// element is being freed when it is used.
struct Joined {
  const UiObject* go;
  const UiRect* rect;
  const UiText* text;
  const UiImage* image;
  const QavUi* ui;

  void leave(Node& n) const {
    std::erase(n.gameObjects, go);
    std::erase(n.transforms, rect);
    if (text) std::erase(n.texts, text);
    if (image) std::erase(n.sprites, image);
    if (ui) std::erase(n.uis, ui);
  }
};

}  // namespace

Node& QavNode::_mapAdd(std::string_view key, UiObject& element) {
  auto it = map.find(key);
  if (it == map.end()) it = map.emplace(std::string(key), Node{}).first;
  it->second.add(element);
  const Joined joined{&element, &element.rect(), element.get<UiText>(), element.get<UiImage>(),
                      element.get<QavUi>()};
  // The hook keeps the key, not the group's address: by the time the element is freed, its group
  // may have moved into a retired batch and a new one may stand under the same key.
  BindingGuard::of(element).onDestroy.push_back([k = std::string(key), joined] {
    if (auto found = map.find(k); found != map.end()) joined.leave(found->second);
    for (const auto& batch : retired)
      if (auto found = batch->groups.find(k); found != batch->groups.end())
        joined.leave(found->second);
  });
  return it->second;
}

Node* QavNode::find(std::string_view key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

Node& QavNode::nodeAt(std::string_view key) {
  if (Node* n = find(key)) return *n;
  EngineLog::error("no element is registered under the key \"" + std::string(key) +
                   "\"; changes through it do nothing");
  // From here on find returns this empty group for the key instead of null, and a later _mapAdd of
  // the key fills the same group.
  return map.emplace(std::string(key), Node{}).first->second;
}

// Groups are destroyed here, not retired, so a reference taken from find or nodeAt must not be
// used afterwards.
void QavNode::clearMaps() {
  QavOpacityMap_.clear();
  map.clear();
}

}  // namespace uc
