// Element groups: gathering components, the cached visibility, and the setters.
#include <gtest/gtest.h>

#include "model/node.h"
#include "model/qav_ui.h"

namespace uc {
namespace {

// Owns the elements while the groups only point at them, so a test declares it before its groups.
struct Tree {
  UiObject root{"root"};
  UiObject& child(const char* name) { return root.createChild(name); }
};

TEST(Node, GathersComponentsOfEachElement) {
  Tree t;
  UiObject& a = t.child("a");
  UiObject& b = t.child("b");
  a.add<UiText>();
  b.add<UiImage>();
  b.add<QavUi>();
  Node n;
  EXPECT_EQ(&n.add(a).add(b.rect()).add(a), &n);  // duplicates are kept
  EXPECT_EQ(n.gameObjects, (std::vector<UiObject*>{&a, &b, &a}));
  EXPECT_EQ(n.transforms, (std::vector<UiRect*>{&a.rect(), &b.rect(), &a.rect()}));
  // The element a has one text but was added twice, so that text is listed twice.
  EXPECT_EQ(n.texts.size(), 2u);
  EXPECT_EQ(n.sprites.size(), 1u);
  EXPECT_EQ(n.uis.size(), 1u);
  // -1 means the group has set no visibility yet, so its first setActive takes effect either way.
  EXPECT_EQ(n.boolNum, -1);
}

TEST(Node, AddingGroupsAppendsInOrder) {
  Tree t;
  Node g1, g2;
  for (const char* name : {"a", "b"}) g1.add(t.child(name));
  for (const char* name : {"c", "d", "e"}) {
    UiObject& o = t.child(name);
    o.add<UiText>();
    o.add<QavUi>();
    g2.add(o);
  }
  g1.sprites.push_back(nullptr);  // whatever the lists hold is carried over
  Node all;
  all.add({&g1, &g2});
  ASSERT_EQ(all.gameObjects.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(all.gameObjects[i]->name(), std::string(1, static_cast<char>('a' + i)));
  EXPECT_EQ(all.texts, g2.texts);
  EXPECT_EQ(all.uis, g2.uis);
  EXPECT_EQ(all.sprites.size(), 1u);
  // The list being read is also the one that grows, so add must stop at the original 5 entries
  // instead of following its own additions.
  all.add({&all});  // a group given itself doubles
  EXPECT_EQ(all.gameObjects.size(), 10u);
}

TEST(Node, CachedVisibility) {
  Tree t;
  UiObject& a = t.child("a");
  Node mine, other;
  mine.add(a);
  other.add(a);

  mine.setActive(false);
  EXPECT_FALSE(a.activeSelf());
  // Switches the element without the group, whose cache still says hidden.
  a.setActive(true);
  mine.setActive(false);  // cached: touches nothing
  EXPECT_TRUE(a.activeSelf());

  other.setActive(false);  // its own cache was -1
  EXPECT_FALSE(a.activeSelf());
  other.setActive(true);
  EXPECT_TRUE(a.activeSelf());
  Node::set(other, false);
  EXPECT_FALSE(a.activeSelf());
}

TEST(Node, SettersReachOnlyWhatTheGroupHolds) {
  Tree t;
  UiObject& a = t.child("a");
  UiObject& b = t.child("b");
  auto& text = a.add<UiText>();
  Node n;
  n.add(a).add(b);
  // b has no text component, so the string reaches a alone, while the position below reaches both,
  // z included.
  Node::set(n, "hello");
  EXPECT_EQ(text.text(), "hello");
  Node::set(n, Vec3(1, 2, 3));
  EXPECT_EQ(a.rect().localPosition(), Vec3(1, 2, 3));
  EXPECT_EQ(b.rect().localPosition(), Vec3(1, 2, 3));
}

TEST(Node, StateWritesAllSnapshotsAndReadsTheFirst) {
  Tree t;
  Node n;
  std::vector<QavUi*> uis;
  for (const char* name : {"a", "b"}) {
    UiObject& o = t.child(name);
    o.createChild("x");
    auto& ui = o.add<QavUi>();
    ui.save(0);
    ui.save(1);
    uis.push_back(&ui);
    n.add(o);
  }
  // Puts the two out of step without applying a snapshot: reading must pick the first one's 1, and
  // writing 1 must still reach the second.
  uis[1]->_state = 0;
  uis[0]->_state = 1;
  EXPECT_EQ(n.state(), 1);
  n.state(1);
  EXPECT_EQ(uis[0]->state(), 1);
  EXPECT_EQ(uis[1]->state(), 1);
  // With no uis to ask, the state reads as 0.
  EXPECT_EQ(Node().state(), 0);
}

}  // namespace
}  // namespace uc
