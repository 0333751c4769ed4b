/*
 * Gathers UI elements and their components into parallel groups, then applies state, text,
 * position or visibility to a whole group. The lists are filled when an element is added, and the
 * setters walk them without looking components up again.
 */
#include "model/node.h"

#include "model/qav_ui.h"

namespace uc {

int Node::state() const { return uis.empty() ? 0 : uis.front()->state(); }

void Node::state(int value) {
  for (QavUi* ui : uis) ui->state(value);
}

Node& Node::add(UiObject& go) {
  gameObjects.push_back(&go);
  transforms.push_back(&go.rect());
  // Missing components are skipped, so an index into texts, sprites or uis need not match the one
  // in gameObjects.
  if (auto* t = go.get<UiText>()) texts.push_back(t);
  if (auto* s = go.get<UiImage>()) sprites.push_back(s);
  if (auto* u = go.get<QavUi>()) uis.push_back(u);
  return *this;
}

Node& Node::add(std::span<const Node* const> datas) {
  // Sizes are taken first, so a group may be given itself.
  for (const Node* n : datas) {
    if (!n) continue;
    auto append = [](auto& to, const auto& from) {
      const std::size_t k = from.size();
      for (std::size_t i = 0; i < k; ++i) to.push_back(from[i]);
    };
    append(gameObjects, n->gameObjects);
    append(transforms, n->transforms);
    append(texts, n->texts);
    append(sprites, n->sprites);
    append(uis, n->uis);
  }
  return *this;
}

void Node::set(Node& data, Vec3 v) {
  for (UiRect* t : data.transforms) t->setLocalPosition(v);
}

void Node::set(Node& data, std::string_view s) {
  for (UiText* t : data.texts) t->setText(std::string(s));
}

void Node::setActive(bool b) {
  const int want = b ? 1 : 0;
  // Compares with the group's last call, not the elements' real state, so an element added since
  // is not updated by a repeated value.
  if (boolNum == want) return;
  boolNum = want;
  for (UiObject* go : gameObjects) go->setActive(b);
}

}  // namespace uc
