// Rectangle transform math: layout from anchors, pivots, and world/local mapping
// through scaled and rotated parents.
#include <gtest/gtest.h>

#include "engine/object.h"

namespace uc {
namespace {

// Tolerance for positions that pass through a rotation, where the float sine and cosine of 90
// degrees aren't exact; sizes and rectangles are compared exactly.
constexpr float kEps = 1e-3f;

void expectNear(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, kEps);
  EXPECT_NEAR(a.y, b.y, kEps);
  EXPECT_NEAR(a.z, b.z, kEps);
}

// A root standing where a screen canvas stands: centred, covering 1080x1920.
std::unique_ptr<UiObject> canvasRoot() {
  auto root = std::make_unique<UiObject>("Canvas");
  UiRect& r = root->rect();
  r.setAnchorMin({0, 0});
  r.setAnchorMax({1, 1});
  r.setSizeDelta({0, 0});
  // The root has no parent, so this local position is also its world position: the middle of
  // 1080x1920.
  r.setLocalPosition({540, 960, 0});
  return root;
}

TEST(RectLayout, StretchedAnchorsTakeTheParentsSizePlusDelta) {
  auto root = canvasRoot();
  EXPECT_EQ(root->rect().size(), (Vec2{1080, 1920}));
  EXPECT_EQ(root->rect().rect(), (Rect{-540, -960, 1080, 1920}));

  UiRect& bar = root->createChild("bar").rect();
  bar.setAnchorMin({0, 1});
  bar.setAnchorMax({1, 1});
  bar.setPivot({0.5f, 1});
  bar.setSizeDelta({-40, 200});  // 20 px margin each side, 200 tall
  // The anchors span the full width and no height: 1080 - 40 = 1040 and 0 + 200 = 200. The
  // rectangle is relative to the pivot, here the middle of the top edge, so it starts at x -520
  // and y -200.
  EXPECT_EQ(bar.size(), (Vec2{1040, 200}));
  EXPECT_EQ(bar.rect(), (Rect{-520, -200, 1040, 200}));

  // Anchored at the top edge: anchored (0, -10) puts the pivot 10 px under the top.
  bar.setAnchoredPosition({0, -10});
  // The top edge is 960 above the parent's centre, and 10 less gives 950; the root's own 960 makes
  // that 1910 in the world.
  expectNear(bar.localPosition(), {0, 950, 0});
  expectNear(bar.position(), {540, 1910, 0});
  EXPECT_NEAR(bar.anchoredPosition().y, -10, kEps);
}

TEST(RectLayout, PivotMovesTheRectangleNotThePosition) {
  auto root = canvasRoot();
  UiRect& box = root->createChild("box").rect();
  box.setSizeDelta({200, 100});
  box.setPivot({0, 0});
  EXPECT_EQ(box.rect(), (Rect{0, 0, 200, 100}));
  box.setPivot({1, 0.5f});
  EXPECT_EQ(box.rect(), (Rect{-200, -50, 200, 100}));
  expectNear(box.position(), {540, 960, 0});
}

TEST(RectTransform, WorldAndLocalRoundTripThroughRotatedScaledParents) {
  auto root = canvasRoot();
  UiRect& a = root->createChild("a").rect();
  a.setLocalPosition({100, 0, 5});
  a.setLocalEulerZ(90);
  a.setLocalScale({2, 2, 1});
  UiRect& b = a.object().createChild("b").rect();
  // With a at (640, 960, 5) in the world, the 10 is doubled to 20 and turned from x to y, which
  // gives (640, 980); z is 5 + 1 = 6.
  b.setLocalPosition({10, 0, 1});

  // b sits 10 along a's x axis, which points up and is doubled.
  expectNear(b.position(), {640, 980, 6});
  expectNear(a.worldToLocal({640, 980, 6}), {10, 0, 1});
  expectNear(b.worldToLocal(b.position()), {0, 0, 0});

  const Vec3 p{123.5f, -77.25f, 0};
  expectNear(b.worldToLocal(b.localToWorld(p)), p);

  // Setting a world position goes back through the parents.
  b.setPosition({540 + 100, 960 - 40, 6});
  // Undoes a step by step: (640, 920) less a's (640, 960) is (0, -40), turned back by 90 degrees
  // (-40, 0), halved (-20, 0); z is 6 - 5 = 1.
  expectNear(b.localPosition(), {-20, 0, 1});
}

TEST(RectTransform, RotationIsReportedInZeroTo360) {
  UiObject o("o");
  struct Case {
    float set, read;
  } cases[] = {{-30, 330}, {0, 0}, {360, 0}, {725, 5}, {-720, 0}, {359.5f, 359.5f}};
  for (const auto& c : cases) {
    o.rect().setLocalEulerZ(c.set);
    EXPECT_NEAR(o.rect().localEulerZ(), c.read, 1e-4f) << "set " << c.set;
    // The tolerance above would accept a reading just below zero, such as -0.00005; this bound
    // doesn't.
    EXPECT_GE(o.rect().localEulerZ(), 0.0f);
    EXPECT_LT(o.rect().localEulerZ(), 360.0f);
  }
}

TEST(RectTransform, ZeroScaleParentMapsNothingToNaN) {
  auto root = canvasRoot();
  UiRect& a = root->createChild("a").rect();
  a.setLocalScale({0, 0, 1});
  // The point is a's own position, so a plain division by the scale would be 0 / 0. A zero scale
  // has no inverse, so the test asks just for finite results, not for a certain value.
  const Vec3 l = a.worldToLocal({540, 960, 0});
  EXPECT_TRUE(std::isfinite(l.x) && std::isfinite(l.y));
}

TEST(Hierarchy, ActiveInHierarchyFollowsParentsAndReparenting) {
  auto root = canvasRoot();
  UiObject& panel = root->createChild("panel");
  UiObject& item = panel.createChild("item");
  EXPECT_TRUE(item.activeInHierarchy());
  panel.setActive(false);
  EXPECT_TRUE(item.activeSelf());
  EXPECT_FALSE(item.activeInHierarchy());

  item.rect().setLocalPosition({10, 20, 0});
  const Vec3 world = item.rect().position();
  item.rect().setParent(&root->rect(), true);
  EXPECT_TRUE(item.activeInHierarchy());
  EXPECT_EQ(item.parent(), root.get());
  expectNear(item.rect().position(), world);
  EXPECT_EQ(item.rect().siblingIndex(), 1);
  item.rect().setSiblingIndex(0);
  EXPECT_EQ(root->childAt(0), &item);

  // An element cannot move under its own subtree.
  root->rect().setParent(&item.rect());
  EXPECT_EQ(root->parent(), nullptr);
}

// The three reference members are listed in fields(), where a copy can find and remap them. value
// isn't listed, so it can reach the copy only through the copying of the component itself.
struct Holder final : ComponentOf<Holder> {
  std::string_view typeName() const override { return "Holder"; }
  void fields(FieldVisitor& v) override {
    v.field("inside", inside);
    v.field("outside", outside);
    v.field("many", many);
  }
  UiRect* inside = nullptr;
  UiRect* outside = nullptr;
  std::vector<UiRect*> many;
  int value = 0;
};

TEST(SubtreeCopy, CopiesComponentsAndRemapsInnerReferences) {
  auto root = canvasRoot();
  UiObject& other = root->createChild("other");
  UiObject& tpl = root->createChild("tpl");
  tpl.setActive(false);
  tpl.rect().setLocalEulerZ(45);
  UiObject& label = tpl.createChild("label");
  label.add<UiText>().setText("七");
  auto& h = tpl.add<Holder>();
  h.inside = &label.rect();
  h.outside = &other.rect();
  h.many = {&label.rect(), &other.rect()};
  h.value = 7;

  UiObject& copy = copySubtree(tpl, root.get());
  EXPECT_EQ(copy.parent(), root.get());
  EXPECT_FALSE(copy.activeSelf());
  EXPECT_NEAR(copy.rect().localEulerZ(), 45, 1e-4f);
  UiObject* copiedLabel = copy.findChild("label");
  ASSERT_NE(copiedLabel, nullptr);
  ASSERT_NE(copiedLabel->get<UiText>(), nullptr);
  EXPECT_EQ(copiedLabel->get<UiText>()->text(), "七");
  auto* ch = copy.get<Holder>();
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch->value, 7);
  // label lies in the copied subtree, so the pointer must lead to its counterpart in the copy;
  // other lies outside and stays the same element. many holds one of each and keeps its order.
  EXPECT_EQ(ch->inside, &copiedLabel->rect());
  EXPECT_EQ(ch->outside, &other.rect());
  EXPECT_EQ(ch->many, (std::vector<UiRect*>{&copiedLabel->rect(), &other.rect()}));
}

}  // namespace
}  // namespace uc
