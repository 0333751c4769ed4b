// A group of UI elements addressed as one, with the components gathered when each
// element joins. A group refers to its elements and owns nothing.
#pragma once

#include <concepts>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "engine/object.h"

namespace uc {

class QavUi;

class Node {
 public:
  std::vector<UiObject*> gameObjects;
  std::vector<UiRect*> transforms;
  std::vector<UiText*> texts;
  std::vector<UiImage*> sprites;
  std::vector<QavUi*> uis;
  // Visibility as last set through this group: -1 never, 0 hidden, 1 shown.
  int boolNum = -1;

  Node() = default;

  // The UI state of the group's snapshot components: read from the first, written
  // to all. A group without one reads as 0.
  int state() const;
  void state(int value);

  Node& add(UiObject& go);
  Node& add(UiRect& tran) { return add(tran.object()); }
  Node& add(Component& c) { return add(c.object()); }
  static Node& add(Node& node, UiObject& go) { return node.add(go); }
  static Node& add(Node& node, UiRect& tran) { return node.add(tran); }
  static Node& add(Node& node, Component& c) { return node.add(c); }
  // Appends every element of each group, with its gathered components.
  Node& add(std::span<const Node* const> datas);
  Node& add(std::initializer_list<const Node*> datas) {
    return add(std::span<const Node* const>(datas.begin(), datas.size()));
  }

  static void set(Node& data, Vec3 v);
  static void set(Node& data, std::string_view s);
  // A template so that a text or a lambda never decays to bool here.
  template <std::same_as<bool> B>
  static void set(Node& data, B b) {
    data.setActive(b);
  }

  // Shows or hides every element, unless this group already did the same last.
  void setActive(bool b);
};

}  // namespace uc
