// The per-frame driver: touch dispatch through the headless pointer, frame
// functions, the update set and the plain button.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/headless.h"
#include "engine/log.h"
#include "frame/frame_stage.h"
#include "frame/game_sound.h"
#include "frame/qav_main.h"
#include "support/temp_path.h"

namespace uc {
namespace {

// Scripts pointer and key events on a headless host and checks what the driver calls, in which
// order and on which frame. Touch tests register Rec handlers, which append "name.phase" to the
// fixture's one calls list, so a single comparison covers target, phase and order. The later tests
// hand the driver buttons, frame functions, tasks and update callbacks, then count their effects
// after each host.run. Events carry a frame offset and take effect only as the host runs, so a
// test queues them first and runs enough frames afterwards.
struct Rec : QavTouch1 {
  explicit Rec(std::string n, std::vector<std::string>* l, bool on = true, bool move = true)
      : name(std::move(n)), log(l), acceptOn(on), keepMove(move) {}
  // The comma operator records the phase first and then yields the scripted answer, so a declined
  // press still shows up in the log.
  bool On(UiRect*, Vec3 p) override { return note("On", p), acceptOn; }
  bool Move(UiRect*, Vec3 p) override { return note("Move", p), keepMove; }
  void Up(UiRect*, Vec3 p) override { note("Up", p); }
  void Out(UiRect*, Vec3 p) override { note("Out", p); }
  void End(UiRect*, Vec3 p) override { note("End", p); }
  void note(const char* phase, Vec3) { log->push_back(name + "." + phase); }
  std::string name;
  // Not owned. It points at the fixture's list, so the handlers of one test interleave there in
  // call order.
  std::vector<std::string>* log;
  // A false acceptOn declines the press, so no gesture starts; a false keepMove ends a running
  // gesture at its first Move.
  bool acceptOn, keepMove;
};

// A scene with a driver and a canvas; elements are 100x100 around the canvas centre
// (490..590 x 910..1010) unless placed elsewhere.
class DriverTest : public test::FrameStage {
 protected:
  void SetUp() override {
    FrameStage::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this check
    // camera could still be null below.
    if (HasFatalFailure()) return;
    player = &camera->add<AudioSource>();
    // The player is shared static state, so each test has to point it at the source on its own
    // host's camera.
    GameSound::player = player;
    firstFrame();
  }
  // The position is an offset from the parent's centre: {100, 0} on the canvas covers 590..690 x
  // 910..1010.
  UiRect* element(const std::string& name, Vec3 at = {}, UiObject* parent = nullptr) {
    UiObject& o = (parent ? *parent : *canvas).createChild(name);
    o.rect().setSizeDelta({100, 100});
    o.rect().setLocalPosition(at);
    return &o.rect();
  }
  std::shared_ptr<Rec> rec(const std::string& n, bool on = true, bool move = true) {
    return std::make_shared<Rec>(n, &calls, on, move);
  }
  // Press and release fall on consecutive frames, and both are run. No held frame lies between
  // them, so a tap never logs a Move.
  void tap(float x, float y) {
    host.press(x, y, 1);
    host.release(x, y, 2);
    host.run(2);
  }

  AudioSource* player = nullptr;
  std::vector<std::string> calls;
};

// The two elements cover the same square, so only the order of registration decides which one gets
// the press.
TEST_F(DriverTest, LaterRegisteredElementWinsAndHiddenOnesAreSkipped) {
  UiRect* low = element("low");
  UiRect* high = element("high");
  driver->addTouch(low, rec("low"));
  driver->addTouch(high, rec("high"));
  driver->addMainTouch(&canvas->rect(), rec("main"));

  tap(540, 960);
  EXPECT_EQ(calls, (std::vector<std::string>{"high.On", "high.Up", "high.End"}));
  // The target stays readable after the gesture has ended.
  EXPECT_EQ(driver->touch_nowTran, high);

  // Hidden through its parent: the press falls to the element below.
  UiObject& box = canvas->createChild("box");
  // Only the box is switched off; high keeps its own active flag, so the driver has to take the
  // parents into account to skip it.
  high->setParent(&box.rect());
  box.setActive(false);
  calls.clear();
  tap(540, 960);
  EXPECT_EQ(calls.front(), "low.On");

  // Outside every element: the main handler, with no hit test.
  calls.clear();
  tap(10, 10);
  EXPECT_EQ(calls.front(), "main.On");
}

// A handler that answers false still uses up the press: neither the element below nor the main
// handler is tried, and the release one frame later finds no gesture to report to.
TEST_F(DriverTest, DeclinedPressBlocksEverythingBelow) {
  driver->addTouch(element("below"), rec("below"));
  driver->addTouch(element("top"), rec("top", false));
  driver->addMainTouch(&canvas->rect(), rec("main"));
  tap(540, 960);
  EXPECT_EQ(calls, (std::vector<std::string>{"top.On"}));
  EXPECT_EQ(driver->touch_nowTouch, nullptr);
}

TEST_F(DriverTest, PressWithNoTargetAndNoMainHandlerStartsNoGesture) {
  driver->addTouch(element("a"), rec("a"));
  tap(10, 10);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(driver->touch_nowTouch, nullptr);
}

TEST_F(DriverTest, MoveThresholdAndTheStoredPosition) {
  driver->addMainTouch(&canvas->rect(), rec("m"));
  // The stored position starts at (0, 0): the first held frame reports a move.
  host.press(300, 300, 1);
  // The press is logged on the first frame and the Move on the second, although the pointer stays
  // at 300, 300: the press itself does not store its position.
  host.run(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"m.On", "m.Move"}));
  calls.clear();
  host.move(300.001f, 300.001f, 1);  // d = 2e-6, under the threshold
  host.run(2);
  EXPECT_TRUE(calls.empty());
  // Here d is about 1e-4, the square of 0.01, which is over the threshold, so the move is reported
  // and its position stored.
  host.move(300.01f, 300, 1);
  host.run(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"m.Move"}));
  EXPECT_FLOAT_EQ(driver->mouseX, 300.01f);
  // The release at x = 300 must leave the stored 300.01 alone; otherwise the next press at 300.01
  // would report a Move on its first held frame.
  host.release(300, 300, 1);
  host.run(1);

  // A new press at the last reported position reports no move until it moves.
  calls.clear();
  host.press(300.01f, 300, 1);
  host.run(3);
  EXPECT_EQ(calls, (std::vector<std::string>{"m.On"}));
}

// The first held frame calls Move, which answers false. The release on the third frame then brings
// no Up, Out or End.
TEST_F(DriverTest, MoveReturningFalseDropsTheGestureSilently) {
  driver->addMainTouch(&canvas->rect(), rec("m", true, false));
  host.press(50, 50, 1);
  host.release(50, 50, 3);
  host.run(4);
  EXPECT_EQ(calls, (std::vector<std::string>{"m.On", "m.Move"}));
}

// The release area is half open: 490 <= x < 590 and 910 <= y < 1010. A point on the left or bottom
// edge counts as inside, one on the right or top edge as outside.
TEST_F(DriverTest, ReleaseEdgesLeftBottomInsideRightTopOutside) {
  driver->addTouch(element("e"), rec("e"));
  struct Case {
    float x, y;
    const char* phase;
  } cases[] = {{490, 960, "e.Up"},
               {540, 910, "e.Up"},
               {590, 960, "e.Out"},
               {540, 1010, "e.Out"},
               {589.9f, 1009.9f, "e.Up"}};
  for (const auto& c : cases) {
    calls.clear();
    // Each case presses at the centre, so the hit is certain and only the release point varies.
    host.press(540, 960, 1);
    host.move(c.x, c.y, 2);
    host.release(c.x, c.y, 3);
    host.run(3);
    ASSERT_GE(calls.size(), 2u);
    // On and Move come earlier in the list, so the phase that judges the release is the last but
    // one, just before End.
    EXPECT_EQ(calls[calls.size() - 2], c.phase) << c.x << "," << c.y;
    EXPECT_EQ(calls.back(), "e.End");
  }
}

TEST_F(DriverTest, PressHitUsesTheLaidOutRectReleaseUsesSizeDelta) {
  // Stretched across the canvas width with a zero size delta: pressable, but a
  // release hit test against the size delta finds nothing inside.
  UiRect* bar = element("bar");
  bar->setAnchorMin({0, 0.5f});
  bar->setAnchorMax({1, 0.5f});
  bar->setSizeDelta({0, 100});
  driver->addTouch(bar, rec("bar"));
  tap(100, 960);
  // A width of 0 leaves the half-open x range empty, so even a pointer that never moved ends in
  // Out.
  EXPECT_EQ(calls, (std::vector<std::string>{"bar.On", "bar.Out", "bar.End"}));
}

TEST_F(DriverTest, ButtonGrowsWhileHeldClicksAndActsOnReleaseInside) {
  UiRect* b = element("b");
  b->setLocalScale({0.5f, 0.5f, 1});  // covers 515..565 x 935..985
  int acted = 0;
  QavButton::addButton(b, [&] { ++acted; });
  const std::string kept = std::exchange(GameSound::buttonSound(), "win");  // the game's setting

  host.press(540, 960, 1);
  host.run(1);
  EXPECT_NEAR(b->localScale().x, 0.6f, 1e-6f);
  EXPECT_NEAR(b->localScale().z, 1.2f, 1e-6f);
  host.release(540, 960, 1);
  host.run(1);
  EXPECT_EQ(acted, 1);
  EXPECT_EQ(host.audio().played(), (std::vector<std::string>{"sound\\win"}));
  GameSound::buttonSound() = kept;
  EXPECT_EQ(b->localScale(), (Vec3{0.5f, 0.5f, 1}));

  // Released outside: the scale comes back, no click, no action.
  host.audio().clear();
  host.press(540, 960, 1);
  host.move(700, 700, 2);
  host.release(700, 700, 3);
  host.run(3);
  EXPECT_EQ(acted, 1);
  EXPECT_TRUE(host.audio().played().empty());
  EXPECT_EQ(b->localScale(), (Vec3{0.5f, 0.5f, 1}));
}

// The web page brings the sounds after its first frame: a clip asked for before it is
// there is not heard, and not taken for missing either.
TEST_F(DriverTest, AClipStillOnItsWayIsSkippedUntilItIsThere) {
  namespace fs = std::filesystem;
  const fs::path later = test::tempPath("clip_on_its_way");
  Resources& res = host.engine().resources();
  // Replaces the engine's resources in place: the first root is kept, while the second becomes an
  // empty temporary folder in which the clip can turn up later.
  res = Resources(res.root(), later);
  bool onItsWay = true;
  // The flag is captured by reference, so clearing it below changes the answer without installing
  // a new predicate.
  res.setArriving([&](const fs::path& f) { return onItsWay && f == later / "sound/late.wav"; });
  // The clip cache is static and outlives a test, so the entry is removed before use and again at
  // the end.
  GameSound::cache.erase("late");

  LogCapture log;
  GameSound::play("late");
  EXPECT_TRUE(host.audio().played().empty());
  EXPECT_FALSE(GameSound::cache.count("late")) << "kept as missing while on its way";
  EXPECT_TRUE(log.lines().empty());

  fs::create_directories(later / "sound");
  // The file holds no sound data; the test looks only at the name that was played.
  std::ofstream(later / "sound/late.wav") << "RIFF";
  onItsWay = false;
  GameSound::play("late");
  EXPECT_EQ(host.audio().played(), (std::vector<std::string>{"sound\\late"}));
  GameSound::cache.erase("late");
}

// Had the driver looked only at the pointer's last state in a frame, the first case would end in
// Out at (10, 10) and the third would lose its first tap. Each event must be handled at its own
// position before the next one is read.
TEST_F(DriverTest, EveryPointerEventOfAFrameRunsInOrderAtItsOwnPosition) {
  driver->addTouch(element("e"), rec("e"));
  driver->addMainTouch(&canvas->rect(), rec("m"));
  struct Case {
    const char* what;
    std::vector<std::pair<PointerKind, Vec2>> events;  // all in one frame
    std::vector<std::string> calls;
  } cases[] = {
      {"press, release, move away",
       {{PointerKind::Press, {540, 960}},
        {PointerKind::Release, {540, 960}},
        {PointerKind::Move, {10, 10}}},
       {"e.On", "e.Up", "e.End"}},
      {"press, move out, release there",
       {{PointerKind::Press, {540, 960}},
        {PointerKind::Move, {10, 10}},
        {PointerKind::Release, {10, 10}}},
       {"e.On", "e.Move", "e.Out", "e.End"}},
      // The canvas stretches with a zero size delta: the release test finds it outside.
      {"two taps: the element, then the main handler",
       {{PointerKind::Press, {540, 960}},
        {PointerKind::Release, {540, 960}},
        {PointerKind::Press, {10, 10}},
        {PointerKind::Release, {10, 10}}},
       {"e.On", "e.Up", "e.End", "m.On", "m.Out", "m.End"}},
  };
  for (const auto& c : cases) {
    calls.clear();
    // All events of a case get the number of the next frame to run, so a single run(1) delivers
    // the whole sequence.
    const long f = host.frame() + 1;
    std::vector<PointerEvent> evs;
    for (const auto& [k, at] : c.events) evs.push_back({f, k, at.x, at.y});
    host.addEvents(evs);
    host.run(1);
    EXPECT_EQ(calls, c.calls) << c.what;
    host.run(1);  // a quiet frame after: nothing more
    EXPECT_EQ(calls, c.calls) << c.what;
  }
}

TEST_F(DriverTest, ArrowsMoveTheFocusOverReachableButtonsAndEnterTaps) {
  // Four buttons in a row, 200 px apart; the second is hidden and the third lies
  // under a swallowing cover, so the focus goes from the first to the fourth.
  std::vector<int> acted(4, 0);
  std::vector<UiRect*> b;
  for (int i = 0; i < 4; ++i) {
    // The offsets are -300, -100, 100 and 300, which puts the centres at x = 240, 440, 640 and
    // 840.
    b.push_back(element("b" + std::to_string(i), {-300.0f + 200.0f * static_cast<float>(i), 0, 0}));
    // The text of the child label is what the access list reports as the button's name.
    b.back()->object().createChild("label").add<UiText>().setText("按钮" + std::to_string(i));
    QavButton::addButton(b.back(), [&acted, i] { ++acted[i]; });
  }
  b[1]->object().setActive(false);
  // Registered after the buttons and placed exactly over the third one, so it wins every press
  // there.
  driver->addTouch(element("cover", {100, 0, 0}), std::make_shared<QavTouch1>());
  host.run(1);
  EXPECT_TRUE(host.engine().access().items().empty()) << "nobody listens: nothing gathered";
  // Items are gathered during a frame, so the list fills only after the next run.
  host.engine().access().listening = true;
  host.run(1);
  EXPECT_EQ(host.engine().activeScene()->find("keyFocus"), nullptr) << "no ring before a key";
  std::vector<std::string> names;
  for (const auto& i : host.engine().access().items()) names.push_back(i.name);
  EXPECT_EQ(names, (std::vector<std::string>{"按钮0", "按钮3"}));

  host.key(Key::Right, 1);  // shows the focus on the first
  host.key(Key::Enter, 2);
  host.run(2);
  EXPECT_EQ(acted, (std::vector<int>{1, 0, 0, 0}));
  ASSERT_NE(driver->focus(), nullptr);
  const UiObject* ring = host.engine().activeScene()->find("keyFocus");
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->activeSelf());
  // Focus goes from the first button straight to the fourth. Space taps it, the next Right finds
  // nothing, and Enter taps it again, hence the count of 2.
  host.key(Key::Right, 1);
  host.key(Key::Space, 2);
  host.key(Key::Right, 3);  // nothing further right: the focus stays
  host.key(Key::Enter, 4);
  host.run(4);
  EXPECT_EQ(acted, (std::vector<int>{1, 0, 0, 2}));
  // The focused button goes: the nearest one left takes the focus.
  b[3]->object().setActive(false);
  host.run(1);
  ASSERT_NE(driver->focus(), nullptr);
  // The first button is the only one left within reach, and its centre is at 540 - 300 = 240.
  EXPECT_NEAR(driver->focus()->x + driver->focus()->w / 2, 240, 0.5f);
}

TEST_F(DriverTest, FrameFunctionsRunLastToFirstAndDropByMovingTheLast) {
  std::string order;
  int bCalls = 0;
  driver->addFun([&](float) { return order += 'A', true; });
  driver->addFun([&](float) { return order += 'B', ++bCalls, false; });
  driver->addFun([&](float) { return order += 'C', true; });
  host.run(1);
  // The pass visits C, then B, which answers false, so C moves into its slot, and then A. Since
  // the walk goes downwards, the function moved in has already run and none is skipped or run
  // twice.
  EXPECT_EQ(order, "CBA");
  EXPECT_EQ(driver->funNum, 2);
  order.clear();
  host.run(1);
  EXPECT_EQ(order, "CA");
  EXPECT_EQ(bCalls, 1);
}

TEST_F(DriverTest, FunctionAppendedDuringTheStepFirstRunsNextFrame) {
  std::string order;
  driver->addFun([&](float) {
    order += 'A';
    // The new function lands behind the one now running, where a walk from last to first no longer
    // comes by in this pass.
    driver->addFun([&](float) { return order += 'N', false; });
    return false;
  });
  host.run(1);
  EXPECT_EQ(order, "A");
  host.run(1);
  EXPECT_EQ(order, "AN");
  EXPECT_EQ(driver->funNum, 0);
}

TEST_F(DriverTest, FrameFunctionsGetTheFrameTime) {
  float seen = 0;
  driver->addFun([&](float dt) { return seen = dt, false; });
  host.run(1);
  EXPECT_FLOAT_EQ(seen, host.stepSeconds());
}

TEST_F(DriverTest, ThousandsOfFrameFunctionsAllRunAndOneMayAddMoreWhileItRuns) {
  constexpr int kMany = 2500;
  int ran = 0;
  for (int i = 0; i < kMany; ++i) ASSERT_TRUE(driver->addFun([&](float) { return ++ran, true; }));
  // Registering past the list's current size while running must not move the caller.
  int added = 0;
  driver->addFun([&, tag = std::string(40, 'x')](float) {
    for (int i = 0; i < 3000; ++i) driver->addFun([&](float) { return ++added, false; });
    return !tag.empty() && false;
  });
  host.run(1);
  EXPECT_EQ(ran, kMany);
  EXPECT_EQ(added, 0) << "registered during the pass: first run in the next";
  host.run(1);
  EXPECT_EQ(ran, 2 * kMany);
  EXPECT_EQ(added, 3000);
  EXPECT_EQ(driver->funNum, kMany);
}

// A task is stepped through its current step function, which it may change between
// passes; the driver shares it while it runs and lets go when it answers false.
struct Blinker : FrameTask {
  Blinker() : FrameTask(&on) {}
  static bool on(FrameTask& t, float) {
    auto& b = static_cast<Blinker&>(t);
    b.log += '+';
    // Takes effect on the next pass, so the two functions alternate, one per frame.
    b.setStep(&off);
    return true;
  }
  static bool off(FrameTask& t, float) {
    auto& b = static_cast<Blinker&>(t);
    b.log += '-';
    b.setStep(&on);
    // After the second pass the log has 2 characters and the task goes on; after the fourth it has
    // 4, and the answer is false.
    return b.log.size() < 4;
  }
  std::string log;
};

TEST_F(DriverTest, TaskRunsThroughItsCurrentStepFunction) {
  auto task = std::make_shared<Blinker>();
  ASSERT_TRUE(driver->addTask(task));
  EXPECT_TRUE(task->driven());
  // One frame more than the task needs, to show that nothing is stepped after it has finished.
  host.run(5);
  EXPECT_EQ(task->log, "+-+-");
  EXPECT_FALSE(task->driven());
  // Only the test's own pointer is left, so the driver has released its share.
  EXPECT_EQ(task.use_count(), 1);
  EXPECT_EQ(driver->funNum, 0);
}

// The two methods add 1 and 100, so the total tells which ran and how often: 101 means once each.
struct Counter {
  int n = 0;
  void bump() { ++n; }
  void other() { n += 100; }
};

TEST_F(DriverTest, UpdateSetRunsEachCallbackOnceAfterTheFrameFunctions) {
  std::string order;
  Counter c;
  // Held in one named object so that all three additions carry the same identity; separately
  // written lambdas would count as different callbacks.
  Fun_void refresh = [&] { order += 'U'; };
  driver->addFun([&](float) {
    order += 'F';
    driver->addUpdateSetFun(refresh);
    driver->addUpdateSetFun(refresh);
    driver->addUpdateSetFun(refresh);
    driver->addUpdateSetFun(Fun_void::bind(&c, &Counter::bump));
    driver->addUpdateSetFun(Fun_void::bind(&c, &Counter::bump));
    driver->addUpdateSetFun(Fun_void::bind(&c, &Counter::other));
    return false;
  });
  host.run(1);
  EXPECT_EQ(order, "FU");
  EXPECT_EQ(c.n, 101);
  // The set is emptied when it runs, so a callback has to be added again for every frame in which
  // it is wanted.
  host.run(1);
  EXPECT_EQ(order, "FU");
  EXPECT_TRUE(driver->updateFunSet.empty());
}

TEST_F(DriverTest, UpdateSetAdditionsWhileRunningWaitForTheNextFrame) {
  int runs = 0;
  Fun_void again;
  again = [&] {
    ++runs;
    // Adding itself while it runs must not count as a duplicate, nor run in the same frame, or
    // runs would already be 3 after the first frame.
    if (runs < 3) driver->addUpdateSetFun(again);
  };
  driver->addUpdateSetFun(again);
  host.run(1);
  EXPECT_EQ(runs, 1);
  host.run(1);
  EXPECT_EQ(runs, 2);
}

// Identity is what lets the update set drop duplicates. A copy keeps it, a bound method needs both
// the same object and the same method, and two lambdas stay different even when their bodies are
// equal.
TEST(FunIdentity, SameFunctionOnSameTargetCompareEqual) {
  Counter a, b;
  Fun_void la = [] {};
  Fun_void copy = la;
  Fun_void lb = [] {};
  EXPECT_TRUE(la.sameAs(copy));
  EXPECT_FALSE(la.sameAs(lb));
  EXPECT_TRUE(Fun_void::bind(&a, &Counter::bump).sameAs(Fun_void::bind(&a, &Counter::bump)));
  EXPECT_FALSE(Fun_void::bind(&a, &Counter::bump).sameAs(Fun_void::bind(&b, &Counter::bump)));
  EXPECT_FALSE(Fun_void::bind(&a, &Counter::bump).sameAs(Fun_void::bind(&a, &Counter::other)));
  void (*plain)() = [] {};
  EXPECT_TRUE(Fun_void(plain).sameAs(Fun_void(plain)));
}

}  // namespace
}  // namespace uc
