// Handlers found by the object's name, the facade's driver registrations and the
// sample scripts that use them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/log.h"
#include "frame/frame_stage.h"
#include "frame/qav_main.h"
#include "frame/qav_touch_js.h"
#include "scene/qav.h"

namespace uc {
namespace {

// Taps and drags scripts on a headless stage to check that handlers are looked up by object name
// plus phase, so an object named "touch" gets touchOn, touchUp and touchEnd. Probe and Bare log to
// this one list, which outlives each test and so has to be cleared in SetUp. The remaining tests
// cover the facade's helpers on the driver and the sample scripts, partly through host events and
// partly by calling them directly.
std::vector<std::string> calls;

// Handlers under two prefixes; "other" declines presses.
class Probe final : public ScriptOf<Probe> {
 public:
  std::string_view typeName() const override { return "Probe"; }
  bool touchOn(UiRect*, Vec3) { return note("touchOn"), true; }
  bool touchUp(UiRect*, Vec3) { return note("touchUp"), true; }
  bool touchEnd(UiRect*, Vec3) { return note("touchEnd"), true; }
  bool otherOn(UiRect*, Vec3) { return note("otherOn"), false; }
  // Same name under another class: must not be found for Probe.
  static void note(const char* s) { calls.emplace_back(s); }
};
class Bare final : public ScriptOf<Bare> {
 public:
  std::string_view typeName() const override { return "Bare"; }
  // Left out of the registrations below on purpose of the defaults test: it would log and answer
  // false, so a call to it could not go unnoticed.
  bool touchMove(UiRect*, Vec3) { return Probe::note("Bare.touchMove"), false; }
};
// Lookup goes through this table of class and method name; a method not entered here is never
// found, whatever it is called.
UC_TOUCH_METHOD(Probe, touchOn);
UC_TOUCH_METHOD(Probe, touchUp);
UC_TOUCH_METHOD(Probe, touchEnd);
UC_TOUCH_METHOD(Probe, otherOn);

class TouchJsTest : public test::FrameStage {
 protected:
  void SetUp() override {
    calls.clear();
    FrameStage::SetUp();
    if (HasFatalFailure()) return;
    firstFrame();
  }
  // On the script elements, which sit at the canvas centre (release inside).
  void tap(float x = 540, float y = 960) {
    host.press(x, y, 1);
    host.release(x, y, 2);
    host.run(2);
  }
  template <class T>
  T& script(const std::string& name) {
    return canvas->createChild(name).add<T>();
  }
};

TEST_F(TouchJsTest, HandlerSetFollowsTheObjectNameAtEachPress) {
  Probe& p = script<Probe>("board");
  qav::_addTouch(&p);
  // Attaching renames the object, so the first press uses the "touch" handlers and not any for
  // "board".
  EXPECT_EQ(p.object().name(), "touch");
  ASSERT_EQ(driver->touch_mainTran, &p.rect());
  auto* js = dynamic_cast<QavTouch_Js*>(driver->touch_mainTouch.get());
  ASSERT_NE(js, nullptr);

  tap();
  EXPECT_EQ(calls, (std::vector<std::string>{"touchOn", "touchUp", "touchEnd"}));
  // Kept to show later that returning to an earlier name reuses this set and does not build a new
  // one.
  auto touchSet = js->map.at("touch");

  // "other" declines: no gesture, so the release calls nothing.
  calls.clear();
  p.object().setName("other");
  tap();
  EXPECT_EQ(calls, (std::vector<std::string>{"otherOn"}));
  EXPECT_EQ(driver->touch_nowTouch, nullptr);

  // No handlers under "stop": presses are accepted and ignored.
  calls.clear();
  p.object().setName("stop");
  tap();
  EXPECT_TRUE(calls.empty());
  EXPECT_NE(driver->touch_nowTouch, nullptr);

  // A rename during a gesture does not affect it; the earlier set is reused.
  calls.clear();
  p.object().setName("touch");
  host.press(540, 960, 1);
  host.run(1);
  // The handlers are chosen at the press, so the release still goes to touchUp although "other" is
  // the name by then.
  p.object().setName("other");
  host.release(540, 960, 1);
  host.run(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"touchOn", "touchUp", "touchEnd"}));
  EXPECT_EQ(js->map.at("touch"), touchSet);
  // One set each for "touch", "other" and "stop"; a name without any handlers is remembered too.
  EXPECT_EQ(js->map.size(), 3u);
}

TEST_F(TouchJsTest, ScriptWithoutRegisteredMethodsGetsDefaults) {
  // Bare has a touchMove, but it is not in the table: lookups go by the table only.
  Bare& b = script<Bare>("bare");
  qav::_addTouch(&b);
  host.press(10, 10, 1);
  host.move(40, 40, 2);
  host.release(40, 40, 3);
  host.run(3);
  EXPECT_TRUE(calls.empty());
  auto* js = dynamic_cast<QavTouch_Js*>(driver->touch_mainTouch.get());
  ASSERT_NE(js, nullptr);
  // The default answers true, where Bare's own touchMove would answer false.
  EXPECT_TRUE(js->getFun("touch", "Move")(nullptr, {}));
  // Probe's methods are not Bare's.
  js->init(&b);
  // Probe's otherOn would answer false and log, so true with an empty log proves that the default
  // was used.
  EXPECT_TRUE(js->getFun("other", "On")(nullptr, {}));
  EXPECT_TRUE(calls.empty());
}

TEST_F(TouchJsTest, AddTouchAddsAColliderOnlyWhenThereIsNone) {
  Probe& a = script<Probe>("a");
  qav::_addTouch(&a);
  Probe& b = script<Probe>("b");
  b.object().add<BoxCollider2D>();
  qav::_addTouch(&b);
  for (UiObject* o : {&a.object(), &b.object()}) {
    int colliders = 0;
    // The comparison adds 1 for each matching component, so a second collider would give 2.
    for (const auto& c : o->components()) colliders += dynamic_cast<BoxCollider2D*>(c.get()) != 0;
    EXPECT_EQ(colliders, 1);
    EXPECT_EQ(o->name(), "touch");
  }
  EXPECT_EQ(driver->touch_mainTran, &b.rect()) << "the last one is the main target";
}

TEST_F(TouchJsTest, ZzfunRunsOnePerPass) {
  LogCapture log;
  std::vector<int> seen;
  qav::_zzfun({[&] { seen.push_back(1); }, [&] { seen.push_back(2); }});
  EXPECT_TRUE(log.contains(LogLevel::Info, "_zzfun"));
  EXPECT_EQ(driver->funNum, 1);
  driver->funStep(0.016f);
  EXPECT_EQ(seen, (std::vector<int>{1}));
  driver->funStep(0.016f);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  // Both functions have run by now; this further pass lets the registered frame function finish
  // and leave the driver.
  driver->funStep(0.016f);
  EXPECT_EQ(driver->funNum, 0);

  log.clear();
  qav::_zzfun({});
  // An empty list still writes its log line but registers no frame function.
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(driver->funNum, 0);
}

TEST_F(TouchJsTest, CountFiresEachTimeItReachesZero) {
  int fired = 0;
  // The counter starts at 2 and goes 1, 0 (fires), 1, 0 (fires), -1, 0 (fires). It fires on
  // arriving at zero from either side and is not used up by firing.
  Fun_int c = qav::_count([&] { ++fired; }, 2);
  c(0);
  EXPECT_EQ(fired, 0);
  c(0);
  EXPECT_EQ(fired, 1);
  c(1);
  c(0);
  EXPECT_EQ(fired, 2);
  c(-1);  // below zero: no call
  c(1);
  EXPECT_EQ(fired, 3);
}

TEST_F(TouchJsTest, AddButtonRegistersAPlainButton) {
  UiObject& e = canvas->createChild("btn");
  e.rect().setSizeDelta({100, 100});
  e.rect().setLocalPosition({0, 0, 0});
  int clicks = 0;
  qav::_addButton(&e.rect(), [&] { ++clicks; });
  tap(540, 960);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace uc
