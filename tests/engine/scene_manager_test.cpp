// Scene loading order, hooks, deferred loads, refused files, the main-thread queue
// and the headless host's pointer script.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "engine/headless.h"
#include "engine/log.h"
#include "engine/registry.h"

namespace uc {
namespace {

// Runs scenes from a test folder through a headless host and checks, frame by frame, what the
// engine does and in what order. Probe scripts placed in those scenes append to this shared list,
// which outlives the tests, so a test clears it before the part it wants to compare. Frames
// advance when the host's run is called, which lets a test look at the engine between two frames.
// The remaining tests hand paths, pointer scripts and work from a second thread directly to the
// code that takes them.
std::vector<std::string> g_events;

struct OrderProbe final : ScriptOf<OrderProbe> {
  std::string_view typeName() const override { return "OrderProbe"; }
  // Scene files fill the tag through this visitor; a tag that is not a string gets the whole scene
  // refused, which the "broken" scene relies on.
  void fields(FieldVisitor& v) override { v.field("tag", tag); }
  void onCreated() override { g_events.push_back("created " + tag); }
  void onStart() override { g_events.push_back("start " + tag); }
  void onFrame(float) override {
    // Thrown before anything is pushed, so a failing probe leaves no "frame" line.
    if (throwOnFrame) throw std::runtime_error("boom");
    g_events.push_back("frame " + tag);
    if (loadOnFrame) {
      // Cleared before the request, so one setting of the flag gives one load.
      loadOnFrame = false;
      Engine::get().loadScene("second");
      g_events.push_back("asked");
    }
  }
  std::string tag;
  bool loadOnFrame = false;
  bool throwOnFrame = false;
};
UC_REGISTER_COMPONENT(OrderProbe);

TEST(SceneManager, LoadOrderIsBuildCreateNotifyHookStartThenFrames) {
  g_events.clear();
  static bool hooked = false;
  // The hooks are added through static functions, not to one engine, so running this test again in
  // the same process must not add them a second time.
  if (!hooked) {
    hooked = true;
    Engine::addBeforeFirstSceneHook([] { g_events.push_back("before first"); });
    Engine::addAfterFirstSceneHook([] { g_events.push_back("after first"); });
  }
  HeadlessHost host(UC_TEST_DATA);
  // Registered before start, or the first scene's load would go unseen.
  host.engine().onSceneLoaded([](Scene& s, LoadMode) { g_events.push_back("loaded " + s.name()); });
  ASSERT_TRUE(host.engine().start("first"));
  host.run(1);
  const std::vector<std::string> want = {"before first", "created one", "created two",
                                         "loaded first", "after first", "start one",
                                         "start two",    "frame one",   "frame two"};
  EXPECT_EQ(g_events, want);

  // A load asked for during a frame happens at the start of the next one.
  g_events.clear();
  host.engine().activeScene()->find("one")->get<OrderProbe>()->loadOnFrame = true;
  host.run(1);
  // "frame two" after "asked" shows that the old scene finishes its frame, though the request came
  // halfway through it.
  EXPECT_EQ(g_events, (std::vector<std::string>{"frame one", "asked", "frame two"}));
  g_events.clear();
  host.run(1);
  // No hook lines here: they belong to the first scene.
  EXPECT_EQ(g_events, (std::vector<std::string>{"created other", "loaded second", "start other",
                                                "frame other"}));
  EXPECT_EQ(host.engine().activeScene()->name(), "second");
  EXPECT_EQ(host.engine().activeScene()->buildIndex(), 1);

  // Additive: both scenes run, the first stays active.
  g_events.clear();
  // Asked for between frames, the load is complete when the call returns, so two scenes are
  // counted without another run.
  ASSERT_TRUE(host.engine().loadScene(0, LoadMode::Additive));
  EXPECT_EQ(host.engine().loadedScenes().size(), 2u);
  EXPECT_EQ(host.engine().activeScene()->name(), "second");
}

TEST(SceneManager, AScriptThatThrowsIsLoggedAndTheOthersRunOn) {
  HeadlessHost host(UC_TEST_DATA);
  ASSERT_TRUE(host.engine().start("first"));
  host.engine().activeScene()->find("one")->get<OrderProbe>()->throwOnFrame = true;
  // Cleared after start, which has already logged the creation of the probes.
  g_events.clear();
  LogCapture log;
  host.run(2);
  EXPECT_EQ(g_events, (std::vector<std::string>{"frame two", "frame two"}));
  // One error per frame: the script that threw is called again in the second frame.
  EXPECT_EQ(log.count(LogLevel::Error), 2u);
  EXPECT_TRUE(log.contains(LogLevel::Error, "OrderProbe failed in onFrame: boom"));
}

TEST(SceneManager, RefusedSceneLeavesTheRunningSceneAlone) {
  HeadlessHost host(UC_TEST_DATA);
  ASSERT_TRUE(host.engine().start("second"));
  LogCapture log;
  EXPECT_FALSE(host.engine().loadScene("broken"));
  EXPECT_TRUE(
      log.contains(LogLevel::Error, "broken.json: x (OrderProbe): field \"tag\" must be a string"));
  EXPECT_FALSE(host.engine().loadScene("nowhere"));
  EXPECT_FALSE(host.engine().loadScene("../../etc/passwd"));
  EXPECT_FALSE(host.engine().loadScene(17));
  EXPECT_EQ(host.engine().activeScene()->name(), "second");
  // Finding an object shows that the scene kept its contents as well as its name.
  EXPECT_NE(host.engine().activeScene()->find("Other"), nullptr);
}

TEST(Resources, LogicalPathsStayInsideTheAssetsFolder) {
  Resources res("/assets");
  EXPECT_EQ(res.resolve("sound\\win"), std::filesystem::path("/assets/sound/win"));
  // A ".." is allowed while it stays inside: "a/.." cancels out and leaves ui/b.png. In the list
  // below, "a/../../x" climbs one step above the root and is refused.
  EXPECT_EQ(res.resolve("ui/./a/../b.png"), std::filesystem::path("/assets/ui/b.png"));
  LogCapture log;
  for (const char* bad : {"../x", "a/../../x", "/etc/passwd", "\\etc", "C:/x", "", ".."})
    EXPECT_FALSE(res.resolve(bad)) << bad;
  EXPECT_EQ(log.count(LogLevel::Error), 7u);
}

TEST(Resources, MissingClipIsNull) {
  Resources res(UC_TEST_DATA);
  EXPECT_EQ(res.loadClip("sound\\none"), nullptr);
}

TEST(MainThreadQueue, WorkFromOtherThreadsRunsAtTheNextFrameInOrder) {
  HeadlessHost host(UC_TEST_DATA);
  ASSERT_TRUE(host.engine().start("second"));
  std::vector<int> ran;
  std::thread t([&] {
    // i is captured by value, because the loop is over by the time the work runs.
    for (int i = 0; i < 3; ++i) host.engine().mainQueue().post([&ran, i] { ran.push_back(i); });
  });
  // Joined before anything is checked, so all three posts are in the queue and ran is used by one
  // thread.
  t.join();
  EXPECT_TRUE(ran.empty());
  host.run(1);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

TEST(PointerScript, ParsesEventsAndNamesTheBadLine) {
  std::vector<PointerEvent> ev;
  std::string err;
  ASSERT_TRUE(
      parsePointerScript("# tap\n2 press 540 960\n\n3 move 541 960\n5 release 541 960\n", ev, err));
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].frame, 2);
  EXPECT_EQ(ev[2].kind, PointerKind::Release);
  // Several events in one frame, keys among them, keep their order.
  ev.clear();
  ASSERT_TRUE(parsePointerScript("4 press 1 2\n4 key enter\n4 release 1 2\n5 key left\n", ev, err));
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[1].kind, PointerKind::Key);
  EXPECT_EQ(ev[1].key, Key::Enter);
  EXPECT_EQ(ev[2].kind, PointerKind::Release);
  EXPECT_EQ(ev[3].key, Key::Left);
  // In turn: an unknown word, a frame below 1, too few and too many numbers, frames running
  // backwards, a coordinate that is no number, then a key that is absent, unknown or followed by
  // extra text.
  for (const char* bad :
       {"1 tap 0 0", "0 press 1 1", "2 press 1", "2 press 1 1 1", "3 press 1 1\n2 release 1 1",
        "1 press nan 0", "1 key", "1 key tab", "1 key up up"}) {
    ev.clear();
    err.clear();
    EXPECT_FALSE(parsePointerScript(bad, ev, err)) << bad;
    EXPECT_NE(err.find("line "), std::string::npos) << err;
  }
  // A huge line is quoted short, and the cut never falls inside a character: here the
  // 60-byte limit lands in the middle of "卧".
  ASSERT_FALSE(parsePointerScript(std::string(58, ' ') + "卧底" + std::string(5000, 'x'), ev, err));
  EXPECT_LT(err.size(), 200u);
  EXPECT_EQ(err.substr(err.size() - 4), "...\"");
  // Both characters begin with byte E5. The first fills bytes 58 to 60, so a cut at 60 would keep
  // two of its three bytes; finding no E5 shows the cut moved back to 58.
  EXPECT_EQ(err.find('\xE5'), std::string::npos) << err;
}

TEST(HeadlessHost, EventsOfOneFrameReachTheEngineInOrder) {
  HeadlessHost host(UC_TEST_DATA);
  ASSERT_TRUE(host.engine().start("second"));
  host.addEvents({{1, PointerKind::Press, 10, 20},
                  {1, PointerKind::Release, 10, 20},
                  {1, PointerKind::Move, 30, 40},
                  {1, PointerKind::Key, 0, 0, Key::Up}});
  std::vector<PointerState> seen;
  std::vector<Key> keys;
  // Added to the scene directly, not named by a scene file. Both pointers must be set before the
  // first frame, since onFrame writes through them.
  struct Probe : SceneScript {
    std::string_view typeName() const override { return "Probe"; }
    std::unique_ptr<Component> clone() const override { return nullptr; }
    void onFrame(float) override {
      *seen = Engine::get().input().pointer;
      *keys = Engine::get().input().keys;
    }
    std::vector<PointerState>* seen;
    std::vector<Key>* keys;
  };
  Probe& p = host.engine().activeScene()->createRoot("probe").add<Probe>();
  p.seen = &seen;
  p.keys = &keys;
  host.run(1);
  // The press stays visible although the pointer is up again by the end of the frame, and the key
  // adds no pointer state.
  EXPECT_EQ(seen, (std::vector<PointerState>{{true, 10, 20}, {false, 10, 20}, {false, 30, 40}}));
  EXPECT_EQ(keys, (std::vector<Key>{Key::Up}));
  EXPECT_EQ(host.engine().pointer(), (PointerState{false, 30, 40}));
  EXPECT_TRUE(host.engine().input().empty()) << "emptied when the frame ends";
}

TEST(HeadlessHost, PointerEventsTakeEffectAtTheirFrame) {
  HeadlessHost host(UC_TEST_DATA);
  ASSERT_TRUE(host.engine().start("second"));
  host.press(100, 200, 2);
  // This runs frame 1, one before the press is due.
  host.run(1);
  EXPECT_FALSE(host.engine().pointer().down);
  host.run(1);
  EXPECT_TRUE(host.engine().pointer().down);
  EXPECT_EQ(host.engine().pointer().x, 100);
  EXPECT_EQ(host.frame(), 2);
  EXPECT_FLOAT_EQ(static_cast<float>(host.engine().time().time), 2 * host.stepSeconds());
}

}  // namespace
}  // namespace uc
