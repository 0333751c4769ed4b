// The registry map and the node queries over groups, entities and keys.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "scene/qav.h"
#include "scene_fixture.h"

namespace uc {
namespace {

using RegistryTest = SceneTest;

// "plain" is registered between a and b and is also b's parent, so the lists show registration
// order under the key, not place in the tree.
TEST_F(RegistryTest, OneKeyHoldsEveryElementInRegistrationOrder) {
  UiObject& a = registered("ok", kText | kImage);
  UiObject& plain = registered("other");
  UiObject& b = registered("ok", kText, &plain);

  Node& ok = qav::_node("ok");
  EXPECT_EQ(&ok, QavNode::find("ok"));
  EXPECT_EQ(ok.gameObjects, (std::vector<UiObject*>{&a, &b}));
  EXPECT_EQ(ok.transforms, (std::vector<UiRect*>{&a.rect(), &b.rect()}));
  EXPECT_EQ(ok.texts, (std::vector<UiText*>{a.get<UiText>(), b.get<UiText>()}));
  // b has no image, so sprites is shorter than gameObjects: an index in one list need not name the
  // same element in another.
  EXPECT_EQ(ok.sprites, (std::vector<UiImage*>{a.get<UiImage>()}));

  qav::_node("ok", false, "hi", Vec3{1, 2, 3});
  for (UiObject* o : {&a, &b}) {
    EXPECT_FALSE(o->activeSelf());
    EXPECT_EQ(o->get<UiText>()->text(), "hi");
    EXPECT_EQ(o->rect().localPosition(), (Vec3{1, 2, 3}));
  }
  EXPECT_TRUE(plain.activeSelf());
  // Empty keys are keys too (children of "___" elements with empty name parts).
  UiObject& blank = registered("");
  EXPECT_EQ(qav::_node("").gameObjects, std::vector<UiObject*>{&blank});
}

TEST_F(RegistryTest, KeyWithoutChangesOnlyReturnsItsGroup) {
  UiObject& a = registered("panel", kText);
  a.get<UiText>()->setText("keep");
  a.rect().setLocalPosition({4, 5, 6});
  Node& n = qav::_node("panel");
  EXPECT_EQ(&n, QavNode::find("panel"));
  // A boolNum of -1 means no active state has been applied through the group yet, so the first
  // true or false counts as a change.
  EXPECT_EQ(n.boolNum, -1);
  EXPECT_TRUE(a.activeSelf());
  EXPECT_EQ(a.get<UiText>()->text(), "keep");
  EXPECT_EQ(a.rect().localPosition(), (Vec3{4, 5, 6}));
}

// Every argument pattern of the family, on each of the three targets: the values
// land, and the operations run once each, after all values.
TEST_F(RegistryTest, EveryValuePatternAppliesThenRunsOperationsOnce) {
  UiObject& go = registered("k", kText);
  auto data = qav::_data(&go.rect());
  const Vec3 p{7, 8, 9};

  struct Seen {
    int calls = 0;
    bool active = true;
    std::string text;
    Vec3 pos;
  };
  Seen seen;
  // Reads the element through the node it is handed, so one watcher serves the three targets. It
  // records what is there when the operation runs: a value applied later would show up as a
  // mismatch.
  Fun_Node watch = [&](Node& n) {
    ++seen.calls;
    seen.active = n.gameObjects[0]->activeSelf();
    seen.text = n.texts[0]->text();
    seen.pos = n.transforms[0]->localPosition();
  };
  struct Want {
    bool active;
    std::string text;
    Vec3 pos;
  };
  // Each row runs one call shape on a target chosen by `t` (0 group, 1 entity, 2 key).
  using Call = std::function<void(int t)>;
  // The same arguments are compiled against the three targets, so a shape that lacks an overload
  // for one of them breaks the build.
  auto on = [&](int t, auto&&... args) {
    if (t == 0) qav::_node(data->node, args...);
    if (t == 1) qav::_node(*data, args...);
    if (t == 2) qav::_node("k", args...);
  };
  struct Row {
    const char* shape;
    Call call;
    Want want;
  };
  // Parts a shape does not name keep what the loop resets: active, empty text, zero position.
  // Numbers become text in their short form, so 10.0f gives "10" and 1e7f gives "1E+07". A bare
  // literal such as "s" must land as text, although C++ by itself prefers converting the pointer
  // to bool.
  const Row rows[] = {
      {"ops only", [&](int t) { on(t, watch); }, {true, "", {}}},
      {"bool", [&](int t) { on(t, false, watch); }, {false, "", {}}},
      {"string", [&](int t) { on(t, "s", watch); }, {true, "s", {}}},
      {"float", [&](int t) { on(t, 2.5f, watch); }, {true, "2.5", {}}},
      {"Vec3", [&](int t) { on(t, p, watch); }, {true, "", p}},
      {"bool float", [&](int t) { on(t, false, 1.5f, watch); }, {false, "1.5", {}}},
      {"bool string", [&](int t) { on(t, false, "a", watch); }, {false, "a", {}}},
      {"bool Vec3", [&](int t) { on(t, false, p, watch); }, {false, "", p}},
      {"float bool", [&](int t) { on(t, 10.0f, false, watch); }, {false, "10", {}}},
      {"float Vec3", [&](int t) { on(t, 0.25f, p, watch); }, {true, "0.25", p}},
      {"string bool", [&](int t) { on(t, std::string("b"), false, watch); }, {false, "b", {}}},
      {"string Vec3", [&](int t) { on(t, "c", p, watch); }, {true, "c", p}},
      {"Vec3 bool", [&](int t) { on(t, p, false, watch); }, {false, "", p}},
      {"Vec3 float", [&](int t) { on(t, p, 3, watch); }, {true, "3", p}},
      {"Vec3 string", [&](int t) { on(t, p, "d", watch); }, {true, "d", p}},
      {"bool string Vec3", [&](int t) { on(t, false, "e", p, watch); }, {false, "e", p}},
      {"Vec3 string bool", [&](int t) { on(t, p, "f", false, watch); }, {false, "f", p}},
      {"string Vec3 bool", [&](int t) { on(t, "g", p, false, watch); }, {false, "g", p}},
      {"Vec3 bool float", [&](int t) { on(t, p, false, 1e7f, watch); }, {false, "1E+07", p}},
      {"float Vec3 bool", [&](int t) { on(t, 0.1f, p, false, watch); }, {false, "0.1", p}},
      {"bool float Vec3, two ops",
       [&](int t) { on(t, false, -2.0f, p, watch, watch); },
       {false, "-2", p}},
  };
  for (const Row& row : rows) {
    for (int t = 0; t < 3; ++t) {
      SCOPED_TRACE(std::string(row.shape) + " target " + std::to_string(t));
      go.setActive(true);
      // The cached state is reset along with the element. Otherwise the "bool float" row would
      // find false still cached from the "bool" row, skip the change and leave the element active.
      data->node.boolNum = -1;
      QavNode::find("k")->boolNum = -1;
      go.get<UiText>()->setText("");
      go.rect().setLocalPosition({});
      seen = {};
      row.call(t);
      // The expected count is read from the row's label, so a row with two operations needs "two
      // ops" in its shape.
      const int wantCalls = std::string(row.shape).find("two ops") != std::string::npos ? 2 : 1;
      EXPECT_EQ(seen.calls, wantCalls);
      EXPECT_EQ(seen.active, row.want.active);
      EXPECT_EQ(seen.text, row.want.text);
      EXPECT_EQ(seen.pos, row.want.pos);
    }
  }
}

TEST_F(RegistryTest, OperationListsRunInOrderAndSkipEmptyOnes) {
  registered("k");
  std::string order;
  std::vector<Fun_Node> list{[&](Node&) { order += "b"; }, Fun_Node(),
                             [&](Node&) { order += "c"; }};
  // Single operations and a whole list mix in one call and run left to right: a, then b and c from
  // the list, then d.
  qav::_node(
      "k", [&](Node&) { order += "a"; }, list, Fun_Node([&](Node&) { order += "d"; }));
  EXPECT_EQ(order, "abcd");
}

TEST_F(RegistryTest, SameActiveStateAsCachedChangesNothing) {
  UiObject& a = registered("k");
  qav::_node("k", false);
  EXPECT_FALSE(a.activeSelf());
  a.setActive(true);  // changed behind the group's back
  // false equals the state cached by the first call, so the element is not looked at and a stays
  // active.
  qav::_node("k", false);
  EXPECT_TRUE(a.activeSelf());
  // For the cache this is a change from false to true, though a is already active; after it, false
  // counts as a change again and hides a.
  qav::_node("k", true);
  qav::_node("k", false);
  EXPECT_FALSE(a.activeSelf());
}

TEST_F(RegistryTest, TextValuesReachEveryTextAndSkipElementsWithout) {
  UiObject& t1 = registered("k", kText);
  UiObject& bare = registered("k");
  UiObject& t2 = registered("k", kText | kImage);
  // The middle element has no text; the number is skipped there, but the position still reaches
  // it.
  qav::_node("k", 0.25f, Vec3{1, 1, 0});
  EXPECT_EQ(t1.get<UiText>()->text(), "0.25");
  EXPECT_EQ(t2.get<UiText>()->text(), "0.25");
  EXPECT_EQ(bare.rect().localPosition(), (Vec3{1, 1, 0}));
  qav::_node("k", "0.5");
  EXPECT_EQ(t1.get<UiText>()->text(), "0.5");
  EXPECT_EQ(t2.get<UiText>()->text(), "0.5");

  registered("none");
  LogCapture log;
  qav::_node("none", "ignored", true);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(RegistryTest, UnknownKeyIsNamedOnceAndChangesNothing) {
  UiObject& other = registered("real", kText);
  LogCapture log;
  // The unknown key gets an empty group of its own, so the values have no element to fall on and
  // the caller still gets a valid reference.
  Node& n = qav::_node("missing", false, "x", Vec3{1, 2, 3});
  EXPECT_TRUE(n.gameObjects.empty());
  EXPECT_TRUE(log.contains(LogLevel::Error, "\"missing\""));
  EXPECT_EQ(log.count(LogLevel::Error), 1u);
  EXPECT_EQ(&qav::_node("missing"), &n);  // stable for the scene, and quiet
  qav::_x("missing", 5);
  EXPECT_EQ(log.count(LogLevel::Error), 1u);
  EXPECT_TRUE(other.activeSelf());
  EXPECT_EQ(other.get<UiText>()->text(), "");

  QavNode::clearMaps();
  EXPECT_EQ(QavNode::find("missing"), nullptr);
  EXPECT_EQ(QavNode::find("real"), nullptr);
}

// Timelines borrow registry groups; later registrations must not move them.
TEST_F(RegistryTest, GroupsKeepTheirAddressWhileTheMapGrows) {
  UiObject& show = registered("show", kText);
  Node* before = &qav::_node("show");
  // The tween keeps working on this group over later frames, so a group moved by map growth would
  // leave it with a dangling address.
  Tween::_typing(qav::_node("show"), "ab", 0.01f);
  for (int i = 0; i < 300; ++i) registered("more" + std::to_string(i));
  EXPECT_EQ(&qav::_node("show"), before);
  host.run(5);
  EXPECT_EQ(show.get<UiText>()->text(), "ab");
}

TEST_F(RegistryTest, FreedElementsLeaveTheirGroups) {
  UiObject& old = registered("k", kText | kImage);
  // With one element under two keys, freeing it has to clear both groups, not just the one it was
  // registered in first.
  QavNode::_mapAdd("second", old);
  ASSERT_TRUE(host.engine().loadScene("empty"));  // the old scene and its elements go
  for (const char* key : {"k", "second"}) {
    Node* n = QavNode::find(key);
    // The keys outlive the scene: the groups stay in the map, with their four lists emptied.
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->gameObjects.empty());
    EXPECT_TRUE(n->transforms.empty());
    EXPECT_TRUE(n->texts.empty());
    EXPECT_TRUE(n->sprites.empty());
  }
  qav::_node("k", false, "safe", Vec3{});  // nothing left to touch
  QavMain::_qavMain = nullptr;
}

}  // namespace
}  // namespace uc
