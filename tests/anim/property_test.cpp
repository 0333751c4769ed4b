// Property steps: the values they write, where they find their targets, what they
// leave alone, and the opacity-group cache.
#include <cmath>
#include <string>
#include <vector>

#include "anim/opacity_group.h"
#include "anim/qav_ease.h"
#include "anim_fixture.h"
#include "engine/log.h"
#include "model/node.h"

namespace uc {
namespace {

// Runs property steps on real elements and reads back what they wrote. A test creates elements
// under `root`, builds steps, which are floats that go into a timeline's list beside plain waits,
// starts the list with `Tween::_tween`, and moves time on with `pass`. Since time moves only
// through `pass`, the values at a given moment can be worked out by hand. The driver comes from
// the base fixture, while the cache of opacity groups is shared by the whole program and is
// therefore emptied around each test.
class PropertyTest : public AnimTest {
 protected:
  // The base goes first so that the driver is in place. The cache is keyed by element address, so
  // a group left over from another test could otherwise be counted here.
  void SetUp() override {
    AnimTest::SetUp();
    OpacityGroups::clear();
  }
  // Undoes SetUp in reverse order; `root` is still alive at this point, so the cache is emptied
  // before its elements go.
  void TearDown() override {
    OpacityGroups::clear();
    AnimTest::TearDown();
  }
  // Names come from the current child count: "e0", "e1" and so on. The element belongs to the tree
  // under `root`; callers get a reference.
  UiRect& element(Vec3 at = {}) {
    UiRect& r = root.createChild("e" + std::to_string(root.children().size())).rect();
    r.setLocalPosition(at);
    return r;
  }
  // The node holds pointers in the order given and a running step reads its list again, so callers
  // keep the node in a local for as long as the timeline runs.
  Node nodeOf(std::initializer_list<UiRect*> rs) {
    Node n;
    for (UiRect* r : rs) n.add(*r);
    return n;
  }
  static std::vector<float> xs(const Node& n) {
    std::vector<float> v;
    for (UiRect* r : n.transforms) v.push_back(r->localPosition().x);
    return v;
  }

  // Being a member, it outlives TearDown, and elements handed out by reference stay usable
  // throughout the test body.
  UiObject root{"root"};
};

TEST_F(PropertyTest, EachElementMovesFromItsOwnStart) {
  Node n = nodeOf({&element({0, 0, 0}), &element({50, 0, 0}), &element({200, 0, 0})});
  Tween::_tween(n, {Tween::_x(0.5f, 100)});
  pass(0.25f);
  // Halfway to 100: 0 gives 50, 50 gives 75 and 200 comes down to 150.
  EXPECT_EQ(xs(n), (std::vector<float>{50, 75, 150}));
  pass(0.25f);
  EXPECT_EQ(xs(n), (std::vector<float>{100, 100, 100}));
}

TEST_F(PropertyTest, StepReachedLateWritesItsEndOnceAndPassesTheSurplus) {
  UiRect& r = element();
  std::vector<float> seen;
  Tween::_tween(&r, {0.1f, Tween::_x(0.2f, 100), Tween::_tw([&](float t) {
                       seen.push_back(t);
                       return t - 10;
                     })});
  // One pass covers the whole list: 1.0 less the 0.1 wait and the 0.2 move leaves 0.7 for the
  // function.
  pass(1.0f);
  EXPECT_EQ(r.localPosition().x, 100);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NEAR(seen[0], 0.7f, 1e-6f);
}

TEST_F(PropertyTest, RelativeStepsStartFromWhereTheElementStandsAtTheirStart) {
  UiRect& r = element({10, 0, 0});
  Tween::_tween(&r, {Tween::_x(0.5f, 100), Tween::_xBy(0.5f, 100), Tween::_yBy("-2", 0.5f, -5)});
  pass(0.5f);
  pass(0.25f);
  // The relative step starts from 100, where the first step ended, so half of its 100 gives 150. A
  // start taken when the list was built, at x = 10, would give 60 here.
  EXPECT_EQ(r.localPosition().x, 150);
  pass(0.25f);
  pass(0.5f);
  EXPECT_EQ(r.localPosition(), (Vec3{200, -5, 0}));
}

TEST_F(PropertyTest, ScaleFactors) {
  struct Case {
    // A function rather than a ready step, so that each step is built just before the timeline
    // that uses it.
    float (*build)();
    Vec3 expected;
  } cases[] = {
      {[] { return Tween::_scaleXBy(0.5f, 2); }, {3, 1.5f, 1}},
      {[] { return Tween::_scaleXBy(0.5f, 1); }, {1.5f, 1.5f, 1}},
      {[] { return Tween::_scaleYBy("2", 0.5f, 0.5f); }, {1.5f, 0.75f, 1}},
      {[] { return Tween::_scaleBy(0.5f, 0, 0); }, {0, 0, 1}},
      {[] { return Tween::tz_scaleBy("-1", 0.5f, 2, 3); }, {3, 4.5f, 1}},
      {[] { return Tween::_scaleX(0.5f, 4); }, {4, 1.5f, 1}},
  };
  for (const Case& c : cases) {
    UiRect& r = element();
    r.setLocalScale({1.5f, 1.5f, 1});
    Tween::_tween(&r, {c.build()});
    // Longer than the 0.5 step, so the end values are compared. Factors multiply the starting 1.5
    // (1.5 * 2 = 3, and a factor of 0 gives 0), while `_scaleX` takes its 4 as the scale itself.
    pass(0.6f);
    EXPECT_EQ(r.localScale(), c.expected);
  }
}

TEST_F(PropertyTest, EasedScaleFollowsItsCurveAndEndsExactly) {
  UiRect& r = element();
  Tween::_tween(&r, {Tween::_scale("-1", 0.2f, 6, 6)});
  pass(0.1f);
  // "-1" is the sine ease-out, sin(pi / 4) = 0.7071 at half time, so the scale is 1 + 0.7071 * 5 =
  // 4.536.
  EXPECT_NEAR(r.localScale().x, 1 + 0.70710678f * 5, 1e-5f);
  EXPECT_NEAR(r.localScale().y, 4.536f, 1e-3f);
  pass(0.1f);
  EXPECT_EQ(r.localScale(), (Vec3{6, 6, 1}));
}

TEST_F(PropertyTest, BackInOffsetDipsBeforeItArrives) {
  UiRect& r = element();
  Tween::_tween(&r, {Tween::_posBy("_1", 0.5f, 800, 0)});
  float lowest = 0;
  int lowestAt = 0;
  for (int i = 1; i <= 100; ++i) {
    // Each pass is one hundredth of the step, so `lowestAt` reads as a percentage: the curve p^3 -
    // p * sin(pi * p) is lowest near p = 0.53, at about -0.379.
    pass(0.005f);
    if (r.localPosition().x < lowest) lowest = r.localPosition().x, lowestAt = i;
  }
  EXPECT_NEAR(lowest / 800, -0.379f, 2e-3f);
  EXPECT_NEAR(lowestAt, 53, 2);
  pass(0.01f);  // the summed passes fall just short of the end
  EXPECT_EQ(r.localPosition(), (Vec3{800, 0, 0}));
}

TEST_F(PropertyTest, LinearTwoAxisFormsLandExactlyOnTheirEnds) {
  UiRect& r = element({0.1f, 0.3f, 0});
  Tween::_tween(&r, {Tween::_pos(0.3f, 1.7f, -2.9f)});
  pass(0.1f);
  pass(0.1f);
  pass(0.1f);
  // Adding the rounded difference to the start need not give 1.7f back, so equality holds only if
  // the end value itself is written.
  EXPECT_EQ(r.localPosition(), (Vec3{1.7f, -2.9f, 0}));
}

TEST_F(PropertyTest, MoveInAGroupWithALongerWaitHoldsItsEnd) {
  UiRect& r = element();
  int after = 0;
  // The group lasts as long as its longest member, 1.0, although the move is done after 0.2; the
  // function after it waits for the full second.
  Tween::_tween(&r, {Tween::_tw({Tween::_x(0.2f, 10), 1.0f}), Tween::_tw([&] { ++after; })});
  pass(0.25f);
  EXPECT_EQ(r.localPosition().x, 10);
  r.setLocalPosition({3, 0, 0});  // no longer written once done
  pass(0.5f);
  EXPECT_EQ(r.localPosition().x, 3);
  EXPECT_EQ(after, 0);
  pass(0.25f);
  EXPECT_EQ(after, 1);
}

TEST_F(PropertyTest, ComponentsNotAnimatedAreReadEveryPass) {
  UiRect& r = element();
  r.setLocalScale({1, 1, 1});
  Tween::_tween(&r, {Tween::_x(1, 100), Tween::_scaleY(1, 3)});
  pass(0.5f);
  // Changes y and z in the middle of the x step; the next pass must write x = 75 and keep 7 and 9.
  r.setLocalPosition({r.localPosition().x, 7, 9});
  pass(0.25f);
  EXPECT_EQ(r.localPosition(), (Vec3{75, 7, 9}));
  pass(0.25f);
  r.setLocalScale({4, 1, 5});
  pass(0.5f);
  // Only y is animated, from 1 to 3, so it stands at 2 halfway, while the 4 and 5 set from outside
  // remain.
  EXPECT_EQ(r.localScale(), (Vec3{4, 2, 5}));
}

TEST_F(PropertyTest, AngleIsReadInTheEngineRange) {
  UiRect& r = element();
  r.setLocalEulerZ(-30);
  Tween::_tween(&r, {Tween::_angle(1, 0)});
  pass(0.5f);
  // -30 is read back as 330, so the way to 0 runs downwards through 165 instead of through -15.
  EXPECT_FLOAT_EQ(r.localEulerZ(), 165);
  pass(0.5f);
  EXPECT_FLOAT_EQ(r.localEulerZ(), 0);

  Tween::_tween(&r, {Tween::_angleBy(1, 90)});
  pass(0.5f);
  EXPECT_FLOAT_EQ(r.localEulerZ(), 45);
}

TEST_F(PropertyTest, TargetTakenAtBuildOrAtStart) {
  UiRect& a = element();
  UiRect& b = element();
  Node na = nodeOf({&a});
  Node nb = nodeOf({&b});
  // _tw(na) in the list targets the steps built after it; _tween's target is later.
  std::shared_ptr<Zt> zt;
  // Braced lists are evaluated left to right, so `_tw(na)` has set the target before `_x` is
  // built. The function captures `zt` by reference, which is why it is declared beforehand: it has
  // its value by the time a pass runs the function.
  zt = Tween::_tween(nb, {Tween::_tw(na), Tween::_x(0.5f, 10), Tween::_tw([&] {
                            // Built in a running step: the running timeline's node.
                            zt->add({Tween::_y(0.5f, 20)});
                          })});
  pass(0.5f);
  pass(0.5f);
  EXPECT_EQ(a.localPosition(), (Vec3{10, 0, 0}));
  EXPECT_EQ(b.localPosition(), (Vec3{0, 20, 0}));
}

TEST_F(PropertyTest, ElementListAndMergedNodesAsTargets) {
  UiRect& a = element();
  UiRect& b = element();
  UiRect& c = element();
  Node nb = nodeOf({&b});
  Node nc = nodeOf({&c});
  Tween::_tween({Tween::_tw(std::vector<UiRect*>{&a}), Tween::_xBy(0.1f, 1),
                 Tween::_tw(std::vector<Node*>{&nb, &nc}), Tween::_xBy(0.1f, 2)});
  // Covers both 0.1 steps. The second target replaces the first, so `a` moves by 1 and not by 3.
  pass(0.2f);
  EXPECT_EQ(a.localPosition().x, 1);
  EXPECT_EQ(b.localPosition().x, 2);
  EXPECT_EQ(c.localPosition().x, 2);
}

TEST_F(PropertyTest, UnknownCurveLogsAtBuildAndRunsLinear) {
  UiRect& r = element();
  LogCapture log;
  const float marker = Tween::_x("nope", 1, 100);
  // The failed lookup still yields a usable step, and the error is logged while building, before a
  // timeline exists.
  EXPECT_EQ(marker, -1);
  EXPECT_TRUE(log.contains(LogLevel::Error, "没有这个缓冲类型 nope"));
  Tween::_tween(&r, {marker});
  pass(0.25f);
  EXPECT_EQ(r.localPosition().x, 25);
}

TEST_F(PropertyTest, StepWithoutAnyTargetStillTakesItsTime) {
  int after = 0;
  auto zt = Tween::_tween({Tween::_x(0.5f, 1), Tween::_opacity(0.5f, 0),
                           Tween::_color(0.5f, 0, 0, 0), Tween::_tw([&] { ++after; })});
  // Three steps of 0.5 make 1.5, so the function must not have run after 1.0.
  pass(1.0f);
  EXPECT_EQ(after, 0);
  pass(0.5f);
  EXPECT_EQ(after, 1);
}

TEST_F(PropertyTest, ColourKeepsAlphaAndOpacityKeepsColour) {
  UiRect& r = element();
  auto& img = r.object().add<UiImage>();
  img.setColor({1, 1, 1, 0.5f});
  UiRect& t = element();
  auto& txt = t.object().add<UiText>();
  txt.setColor({0, 0, 0, 1});
  Node n = nodeOf({&r, &t});
  Tween::_tween(n, {Tween::_color(1, 0, 0.5f, 1)});
  pass(0.5f);
  EXPECT_EQ(img.color(), (Rgba{0.5f, 0.75f, 1, 0.5f}));
  EXPECT_EQ(txt.color(), (Rgba{0, 0.25f, 0.5f, 1}));
  pass(0.5f);

  // The colour step has ended at (0, 0.5, 1) with alpha still 0.5, so fading to 0 is at 0.25
  // halfway.
  Tween::_tween(&r, {Tween::_opacity(1, 0)});
  pass(0.5f);
  EXPECT_EQ(img.color(), (Rgba{0, 0.5f, 1, 0.25f}));
}

TEST_F(PropertyTest, OpacityGroupTakesImagesAndTheTextsOfElementsWithoutOne) {
  UiRect& top = element();
  top.object().add<UiImage>().setColor({1, 1, 1, 1});
  UiObject& both = top.object().createChild("both");
  auto& bothImg = both.add<UiImage>();
  both.add<UiText>().setColor({0, 0, 0, 1});
  // Its parent has an image, yet this text is taken: the rule looks at the element that holds the
  // text, not at those above it.
  UiObject& label = both.createChild("label");
  auto& labelText = label.add<UiText>();
  labelText.setColor({0.2f, 0.4f, 0.6f, 1});

  std::shared_ptr<Node> g = OpacityGroups::build(top);
  ASSERT_EQ(g->sprites.size(), 2u);
  EXPECT_EQ(g->sprites[1], &bothImg);
  ASSERT_EQ(g->texts.size(), 1u);
  EXPECT_EQ(g->texts[0], &labelText);

  Tween::_tween(&top, {Tween::_opacity(1, 0), Tween::_opacity(1, 1)});
  pass(1);
  EXPECT_EQ(labelText.color(), (Rgba{0.2f, 0.4f, 0.6f, 0}));
  EXPECT_EQ(both.get<UiText>()->color().a, 1) << "an element with an image gives only that";
  // Half of the second step: alpha is back from 0 to 0.5.
  pass(0.5f);
  EXPECT_EQ(labelText.color().a, 0.5f);
  EXPECT_EQ(OpacityGroups::cache().size(), 1u) << "both steps share one cached group";
  EXPECT_EQ(OpacityGroups::of(top)->sprites.size(), 2u);

  // Elements added later are not in the cached group.
  element().setParent(&top);
  // The element just moved under `top` is its last child; giving it an image makes it something a
  // newly built group would take.
  top.child(top.childCount() - 1)->object().add<UiImage>();
  EXPECT_EQ(OpacityGroups::of(top)->sprites.size(), 2u);
}

TEST_F(PropertyTest, CachedGroupGoesWithItsElement) {
  {
    // Stands outside `root` in a block of its own, so that it is destroyed at the closing brace
    // while the test goes on.
    UiObject gone("gone");
    gone.add<UiImage>();
    OpacityGroups::of(gone.rect());
    EXPECT_EQ(OpacityGroups::cache().count(&gone.rect()), 1u);
  }
  EXPECT_TRUE(OpacityGroups::cache().empty());
}

// The element taken when built is gone by the start: the running timeline's target
// fades instead, and the destroyed one is left as it was.
TEST_F(PropertyTest, OpacityFallsBackWhenItsElementWasDestroyed) {
  UiRect& gone = element();
  auto& goneImg = gone.object().add<UiImage>();
  UiRect& live = element();
  auto& liveImg = live.object().add<UiImage>();
  Node built = nodeOf({&gone});
  // Called outside a list, this still sets the target that the opacity step on the next line
  // takes.
  Tween::_tw(built);
  const float marker = Tween::_opacity(0.5f, 0);
  gone.object().destroy();
  Tween::_tween(&live, {marker});
  pass(0.5f);
  EXPECT_EQ(liveImg.color().a, 0);
  EXPECT_EQ(goneImg.color().a, 1);
}

TEST_F(PropertyTest, OpacityOnAnElementWithNothingToFadeStillLasts) {
  UiRect& r = element();
  int after = 0;
  // Unlike a step without a target, this one has an element, but no image or text on it; the 0.5
  // seconds must pass all the same.
  Tween::_tween(&r, {Tween::_opacity(0.5f, 0), Tween::_tw([&] { ++after; })});
  pass(0.25f);
  EXPECT_EQ(after, 0);
  pass(0.25f);
  EXPECT_EQ(after, 1);
}

// Start values are indexed by position: an element added to the target while a step
// runs is left alone, and a target emptied meanwhile is written no more, though the
// step still ends on time. Alike for one element (which has an update of its own)
// and for two, run inline or as a member of a parallel group.
TEST_F(PropertyTest, TargetListChangingWhileAStepRuns) {
  for (const std::size_t count : {std::size_t{1}, std::size_t{2}})
    for (const bool grouped : {false, true}) {
      Node n;
      std::vector<UiRect*> started;
      for (std::size_t i = 0; i < count; ++i) {
        started.push_back(&element());
        n.add(*started.back());
      }
      // The 1.0 wait is as long as the move, so the grouped and the inline form end at the same
      // moment.
      auto zt = grouped ? Tween::_tween(n, {Tween::_tw({Tween::_posBy(1, 100, 10), 1.0f})})
                        : Tween::_tween(n, {Tween::_posBy(1, 100, 10)});
      // The passes are binary fractions, 0.5 + 0.25 + 0.125 + 0.125, and add up to exactly 1, so
      // the end check does not depend on rounding.
      pass(0.5f);
      UiRect& extra = element({7, 7, 0});
      n.add(extra);
      pass(0.25f);
      for (UiRect* r : started)
        EXPECT_EQ(r->localPosition(), (Vec3{75, 7.5f, 0})) << count << grouped;
      EXPECT_EQ(extra.localPosition(), (Vec3{7, 7, 0})) << count << grouped;
      n.transforms.clear();
      pass(0.125f);
      // With its target list emptied the element stays at 75; a step still writing would have
      // taken it to 87.5.
      EXPECT_EQ(started[0]->localPosition(), (Vec3{75, 7.5f, 0})) << count << grouped;
      EXPECT_TRUE(zt->isLive);
      pass(0.125f);
      EXPECT_FALSE(zt->isLive) << count << grouped;
    }
}

// A running step keeps a copy of its element; the list still decides where it writes.
TEST_F(PropertyTest, AOneElementStepWritesWhicheverElementIsFirstInItsList) {
  UiRect& a = element();
  UiRect& b = element({7, 7, 0});
  Node n = nodeOf({&a});
  auto zt = Tween::_tween(n, {Tween::_xBy(1, 100)});
  pass(0.5f);
  n.transforms.front() = &b;
  pass(0.25f);
  EXPECT_EQ(a.localPosition(), (Vec3{50, 0, 0}));
  EXPECT_EQ(b.localPosition(), (Vec3{75, 7, 0})) << "the start value stays the step's";
  n.transforms.front() = &a;
  pass(0.125f);
  EXPECT_EQ(a.localPosition(), (Vec3{87.5f, 0, 0}));
  EXPECT_EQ(b.localPosition(), (Vec3{75, 7, 0}));
}

}  // namespace
}  // namespace uc
