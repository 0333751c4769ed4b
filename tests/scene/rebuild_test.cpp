// The registry rebuild from element names, and the hooks that run it on every load.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "anim/tween.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "frame/qav_main.h"
#include "model/pool.h"
#include "model/setting.h"
#include "scene/qav.h"
#include "scene/qav_ai.h"
#include "scene/qav_hooks.h"
#include "scene/qav_node.h"
#include "store/all.h"
#include "store/qav_save.h"

namespace uc {

// Records the grid geometry a scene script finds when it is created, which is before
// the rebuild of its scene.
class GeometryProbe final : public ScriptOf<GeometryProbe> {
 public:
  std::string_view typeName() const override { return "GeometryProbe"; }
  // Keeps the value as it stands at creation; reading it after the load could not tell which of
  // the two came first.
  void onCreated() override { seen = Setting::k_m_max; }
  // Static, because the engine creates the component during a load and the test holds no pointer
  // to it.
  static int seen;
};
int GeometryProbe::seen = 0;
UC_REGISTER_COMPONENT(GeometryProbe);

namespace {

// One element and the names of its direct children. Deeper trees are made by building another
// blueprint under an element that exists already.
struct Blueprint {
  std::string name;
  std::vector<std::string> children;
};

// Key -> names of the elements in its group, in group order.
using Keys = std::map<std::string, std::vector<std::string>>;

// The registry, the driver pointer and the first-open flag are static and outlive a host, so they
// are reset around each test. The hooks stay off here, and a test calls QavNode::init() itself
// once its elements stand.
class RebuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test begins as the game's first load would. The hooks clear this flag on that load, and
    // later loads fade their mask in.
    QavNode::isFirstOpenGame = true;
    QavMain::_qavMain = nullptr;
  }
  void TearDown() override {
    // HooksTest turns the hooks on. Left on, they would rebuild during the next test's start,
    // before its elements were made.
    QavHooks::enabled = false;
    // Groups point at elements of the host's scene. TearDown runs before the fixture's members are
    // destroyed, so the maps are emptied while those elements still exist.
    QavNode::clearMaps();
    Tween::tween_nowZt.reset();
    QavMain::_qavMain = nullptr;
  }

  // The bare scene with a canvas, the hooks not run: the tests run the rebuild.
  UiObject& bareCanvas() {
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(host.engine().start("empty"));
    UiObject& c = host.engine().activeScene()->createRoot("Canvas");
    c.add<Canvas>();
    return c;
  }
  UiObject& build(UiObject& parent, const Blueprint& s) {
    UiObject& o = parent.createChild(s.name);
    for (const auto& c : s.children) o.createChild(c);
    return o;
  }
  static Keys keys() {
    Keys out;
    for (const auto& [k, node] : QavNode::map) {
      // The entry is made before the loop, so a group without elements would still show up as a
      // key with an empty list.
      auto& names = out[k];
      for (const UiObject* go : node.gameObjects) names.push_back(go->name());
    }
    return out;
  }
  // No driver counts as no targets, so this can also be asked when a rebuild has made none.
  std::size_t touchTargets() const {
    return QavMain::_qavMain ? QavMain::_qavMain->touch_trans.size() : 0;
  }

  HeadlessHost host{UC_TEST_DATA};
};

TEST_F(RebuildTest, NamesRegisterByTheirLeadingParts) {
  // One leading underscore registers the first part: "_a_b" gives "a". Two register the element
  // and put its children under its name and a dot, one key for each part: "a_b" in "__menu" gives
  // "menu.a" and "menu.b". Three register only the children, without a prefix. A child "_x" splits
  // into an empty part and "x", hence "menu." and "menu.x", and it also has its own key "x".
  const struct {
    std::vector<Blueprint> elements;
    Keys want;
  } cases[] = {
      {{{"plain", {}}}, {}},
      {{{"_a", {}}}, {{"a", {"_a"}}}},
      {{{"_a_b", {}}}, {{"a", {"_a_b"}}}},
      {{{"_ok+btn", {}}}, {{"ok+btn", {"_ok+btn"}}}},
      {{{"_same", {}}, {"x", {"_same"}}}, {{"same", {"_same", "_same"}}}},
      {{{"__menu", {"ok", "a_b", "_x"}}},
       {{"menu", {"__menu"}},
        {"menu.ok", {"ok"}},
        {"menu.a", {"a_b"}},
        {"menu.b", {"a_b"}},
        {"menu.", {"_x"}},
        {"menu.x", {"_x"}},
        {"x", {"_x"}}}},
      {{{"___", {"p_q", "r"}}}, {{"p", {"p_q"}}, {"q", {"p_q"}}, {"r", {"r"}}}},
      {{{"__", {"c"}}}, {{"c", {"c"}}}},
      {{{"___list", {"c"}}}, {{"c", {"c"}}}},
      {{{"_", {}}}, {}},
      {{{"", {}}}, {}},
  };
  for (const auto& c : cases) {
    // A host for each row, so that elements of earlier rows cannot turn up in the keys.
    HeadlessHost fresh{UC_TEST_DATA};
    ASSERT_TRUE(fresh.engine().start("empty"));
    UiObject& canvas = fresh.engine().activeScene()->createRoot("Canvas");
    canvas.add<Canvas>();
    for (const Blueprint& s : c.elements) {
      // A second blueprint nests its children in the first element, which shows the walk
      // reaches grandchildren.
      UiObject& parent = canvas.children().empty() ? canvas : *canvas.children().front();
      build(&s == &c.elements.front() ? canvas : parent, s);
    }
    QavNode::init();
    EXPECT_EQ(keys(), c.want) << c.elements.front().name;
    EXPECT_EQ(touchTargets(), 0u) << "no group here makes a touch target";
    // Must come before the end of the loop body, where the row's host and the elements in the
    // groups are destroyed.
    QavNode::clearMaps();
    QavMain::_qavMain = nullptr;
  }
}

// The walk goes depth first: the "_gem" inside the first one comes before the later sibling, which
// gives the order first, inner, later.
TEST_F(RebuildTest, OneKeyAddressesEveryElementOfThatNameInWalkOrder) {
  UiObject& canvas = bareCanvas();
  UiObject& first = build(canvas, {"_gem", {"_gem"}});
  UiObject& later = build(canvas, {"_gem", {}});
  QavNode::init();
  const Node* n = QavNode::find("gem");
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(n->gameObjects.size(), 3u);
  EXPECT_EQ(n->gameObjects[0], &first);
  EXPECT_EQ(n->gameObjects[1], first.children().front().get());
  EXPECT_EQ(n->gameObjects[2], &later);
  // The call with false switches off the whole group, not just its first element.
  qav::_node("gem", false);
  EXPECT_FALSE(first.activeSelf());
  EXPECT_FALSE(later.activeSelf());
}

TEST_F(RebuildTest, KeywordGroupsMakeTouchTargetsPoolsAndLogTheirFaults) {
  const std::string btnWarn = "这个btn没有参数的？是不是把+写成_了 当前节点名:";
  const std::string txtWarn = "这个txt没有参数的？是不是把+写成_了 当前节点名:";
  const std::string poolWarn = "这个pool没有参数的？是不是把+写成_了 当前节点名:";
  const struct {
    std::string name;
    bool text;
    std::size_t touches;
    // Not looked at when the line is empty; then both warnings and errors are counted and must be
    // zero.
    LogLevel level;
    std::string line;  // empty: no warning or error at all
  } cases[] = {
      {"btn", false, 1, LogLevel::Warning, btnWarn + "btn"},
      {"go_btn+window+x", false, 1, LogLevel::Warning, ""},
      {"_panel_swallow", false, 1, LogLevel::Info, "Ruvo, swallow, _panel_swallow"},
      {"txt", true, 0, LogLevel::Warning, txtWarn + "txt"},
      {"bg_txt+#score", false, 0, LogLevel::Error,
       "这个节点有txt，所以它必须要有组件Text :bg_txt+#score"},
      {"pool", false, 0, LogLevel::Warning, poolWarn + "pool"},
      {"ok_other+thing", false, 0, LogLevel::Warning, ""},
  };
  for (const auto& c : cases) {
    HeadlessHost fresh{UC_TEST_DATA};
    ASSERT_TRUE(fresh.engine().start("empty"));
    UiObject& canvas = fresh.engine().activeScene()->createRoot("Canvas");
    canvas.add<Canvas>();
    UiObject& o = canvas.createChild(c.name);
    // Added before the rebuild, which looks for the text component when it meets a txt group and
    // logs an error if there is none.
    if (c.text) o.add<UiText>();
    // Begins after the scene has started, so that only lines of the rebuild are counted.
    LogCapture log;
    QavNode::init();
    EXPECT_EQ(touchTargets(), c.touches) << c.name;
    if (c.line.empty()) {
      EXPECT_EQ(log.count(LogLevel::Warning) + log.count(LogLevel::Error), 0u) << c.name;
    } else {
      EXPECT_TRUE(log.contains(c.level, c.line)) << c.name;
    }
    QavNode::clearMaps();
    QavMain::_qavMain = nullptr;
  }
}

// The word after the plus is the pool's key in poolMap, and the pool's transform is that of the
// element carrying the name, not of its child.
TEST_F(RebuildTest, APoolGroupMakesAPoolUnderItsName) {
  UiObject& canvas = bareCanvas();
  build(canvas, {"box_pool+cells", {"cell"}});
  QavNode::init();
  const auto it = Pool::poolMap.find("cells");
  ASSERT_NE(it, Pool::poolMap.end());
  EXPECT_EQ(it->second->transform, &canvas.children().front()->rect());
}

TEST_F(RebuildTest, LiveTextsShowLiteralsSavedValuesAndGlobalVariables) {
  UiObject& canvas = bareCanvas();
  UiText& level = canvas.createChild("t_txt++A+best+B").add<UiText>();
  UiText& score = canvas.createChild("bg_txt+#rebuildScore").add<UiText>();
  UiText& empty = canvas.createChild("e_txt").add<UiText>();
  UiText& later = canvas.createChild("l_txt+#rebuildLater+!").add<UiText>();
  UiText& unsaved = canvas.createChild("u_txt+noSuchSave+x").add<UiText>();
  empty.setText("stale");
  QavSave::addInt("best", 1);  // a saved value the game names
  QavSave::iset("best", 7);
  _all::_int("rebuildScore", 3);
  LogCapture log;
  QavNode::init();
  host.run(1);
  EXPECT_EQ(level.text(), "A7B");
  EXPECT_EQ(score.text(), "3");
  EXPECT_EQ(empty.text(), "");
  EXPECT_EQ(later.text(), "error!") << "a variable not made yet shows the placeholder";
  EXPECT_EQ(unsaved.text(), "x") << "a key the save lacks shows nothing";
  EXPECT_TRUE(log.contains(LogLevel::Error, "noSuchSave"));
  EXPECT_EQ(QavNode::find("bg"), nullptr);
  QavSave::iset("best", 8);
  _all::_int("rebuildScore", 4);
  _all::_int("rebuildLater", 5);
  host.run(1);
  EXPECT_EQ(level.text(), "A8B");
  EXPECT_EQ(score.text(), "4");
  EXPECT_EQ(later.text(), "5!");
}

TEST_F(RebuildTest, TheCameraGetsADriverAndASoundPlayerOnce) {
  bareCanvas();
  UiObject* cam = host.engine().activeScene()->find("Main Camera");
  ASSERT_NE(cam, nullptr);
  QavNode::init();
  QavMain* driver = cam->get<QavMain>();
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(QavMain::_qavMain, driver);
  EXPECT_EQ(qav::_audioSource, cam->get<AudioSource>());
  // A second rebuild of the same scene has to find the driver and the player already there instead
  // of adding more.
  QavNode::init();
  EXPECT_EQ(QavMain::_qavMain, driver);
  int drivers = 0, players = 0;
  for (const auto& c : cam->components()) {
    drivers += dynamic_cast<QavMain*>(c.get()) != nullptr;
    players += dynamic_cast<AudioSource*>(c.get()) != nullptr;
  }
  EXPECT_EQ(drivers, 1);
  EXPECT_EQ(players, 1) << "the file's player is kept";
}

// The highest sortingOrder picks the canvas. High and Tie both have 2 and both end in a "Panel",
// so only the order of creation decides between them. Within High it is the last child that
// counts, not the first one of that name.
TEST_F(RebuildTest, TheMaskIsTheTopCanvasLastChildNamedPanel) {
  UiObject& low = bareCanvas();
  UiObject& lowPanel = low.createChild("Panel");
  UiObject& high = host.engine().activeScene()->createRoot("High");
  high.add<Canvas>().sortingOrder = 2;
  UiObject& tie = host.engine().activeScene()->createRoot("Tie");
  tie.add<Canvas>().sortingOrder = 2;
  tie.createChild("Panel");
  high.createChild("Panel");
  UiObject& notLast = high.createChild("Panel");
  QavNode::init();
  EXPECT_EQ(QavAi::sceneMask, &notLast) << "the earlier of two equal canvases";
  // High still has an earlier "Panel", and Tie and the low canvas end in one, yet none of them is
  // taken: there is no second choice.
  notLast.setName("other");
  QavNode::init();
  EXPECT_EQ(QavAi::sceneMask, nullptr);
  (void)lowPanel;
}

// ---- The hooks, run by the engine ----

class HooksTest : public RebuildTest {
 protected:
  // The hooks must be on before a test starts its scene, because the first load already runs them.
  // The base TearDown turns them off again.
  void SetUp() override {
    RebuildTest::SetUp();
    QavHooks::enabled = true;
  }
  // A tap through the pointer on the scene files' button, and the window's pop.
  void tapTheButton() {
    // The last argument counts frames from now: the press comes on the first, the release on the
    // third, and the rest of the 30 leave time for the window.
    host.press(100, 50, 1);
    host.release(100, 50, 3);
    host.run(30);
  }
};

TEST_F(HooksTest, TheFirstSceneIsRebuiltOnceAfterTheGeometryAndDoesNotFadeIn) {
  // Neither value can come from real geometry. Geometry set too late would leave the probe at -1
  // beside a positive k_m_max; geometry never set would make both -1, which the check for more
  // than zero catches.
  Setting::k_m_max = -1;
  GeometryProbe::seen = 0;
  ASSERT_TRUE(host.engine().start("registry_first"));
  EXPECT_EQ(GeometryProbe::seen, Setting::k_m_max);
  EXPECT_GT(Setting::k_m_max, 0);
  ASSERT_NE(QavAi::sceneMask, nullptr);
  EXPECT_FALSE(QavNode::isFirstOpenGame);
  // A second rebuild would have made the mask black and faded it.
  EXPECT_EQ(QavAi::sceneMask->get<UiImage>()->color().a, 0.0f);
  ASSERT_NE(QavMain::_qavMain, nullptr);
  EXPECT_EQ(QavMain::_qavMain->touch_trans.size(), 1u);
}

TEST_F(HooksTest, AnAdditiveLoadRebuildsAndFadesItsMaskIn) {
  ASSERT_TRUE(host.engine().start("registry_first"));
  QavMain* driver = QavMain::_qavMain;
  // The older scene and its camera stay, so the same driver serves both scenes, and its target
  // list must not take the older button again.
  ASSERT_TRUE(host.engine().loadScene("registry_overlay", LoadMode::Additive));
  EXPECT_NE(QavNode::find("extra"), nullptr);
  EXPECT_NE(QavNode::find("box"), nullptr) << "the older scene stays registered";
  EXPECT_EQ(QavMain::_qavMain, driver);
  EXPECT_EQ(driver->touch_trans.size(), 1u) << "the older button is not added twice";
  UiObject* mask = QavAi::sceneMask;
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->parent()->name(), "Overlay");
  // Read before any frame has run: the load itself makes the mask opaque, and the frames after it
  // fade it out.
  EXPECT_EQ(mask->get<UiImage>()->color().a, 1.0f);
  host.run(30);
  EXPECT_EQ(mask->get<UiImage>()->color().a, 0.0f);
}

TEST_F(HooksTest, ATimelineOnAnOlderGroupOutlivesAnAdditiveRebuild) {
  ASSERT_TRUE(host.engine().start("registry_first"));
  // This reference is used again after the rebuild. It stays valid because the replaced group is
  // moved to the retired ones and not destroyed.
  Node& box = QavNode::nodeAt("box");
  UiImage* image = box.sprites.front();
  // The fade step first reads the group after the wait, so after the rebuild.
  Tween::_tween(box, {0.1f, Tween::_opacity(0.3f, 0)});
  // Starts the timeline, so that the load falls inside its wait of 0.1 s. Wait and fade take 0.4
  // s, about 24 frames of 1/60 s, and 41 are run in all.
  host.run(1);
  ASSERT_TRUE(host.engine().loadScene("registry_overlay", LoadMode::Additive));
  EXPECT_NE(&QavNode::nodeAt("box"), &box) << "the rebuild made a new group";
  host.run(40);  // the timeline still runs on the retired group
  EXPECT_EQ(image->color().a, 0.0f);
  ASSERT_FALSE(QavNode::retired.empty());
  // A weak pointer does not keep the group alive, so its expiry shows that the last owner has let
  // go.
  const std::weak_ptr<QavNode::Retired> kept = QavNode::retired.front();
  ASSERT_TRUE(host.engine().loadScene("empty"));
  EXPECT_TRUE(kept.expired()) << "retired groups go with their scenes";
}

TEST_F(HooksTest, AButtonNamedInTheSceneFileOpensItsWindowWhenPressed) {
  ASSERT_TRUE(host.engine().start("registry_first"));
  UiObject* win = host.engine().activeScene()->find("_win");
  ASSERT_NE(win, nullptr);
  // Closed at the start, so an open window later can only come from the press.
  ASSERT_FALSE(win->activeSelf());
  tapTheButton();
  EXPECT_TRUE(win->activeSelf());
}

TEST_F(HooksTest, ASwallowingElementOverAButtonKeepsThePressFromIt) {
  ASSERT_TRUE(host.engine().start("registry_covered"));
  UiObject* win = host.engine().activeScene()->find("_win");
  ASSERT_NE(win, nullptr);
  // Shows that the rebuild ran and registered the cover; otherwise the window might stay closed
  // just because no button had been made.
  EXPECT_NE(QavNode::find("cover"), nullptr);
  tapTheButton();
  EXPECT_FALSE(win->activeSelf());
}

TEST_F(HooksTest, ASingleLoadRebuildsWithTheNewScenesDriverAndFadesIn) {
  ASSERT_TRUE(host.engine().start("registry_first"));
  ASSERT_TRUE(host.engine().loadScene("registry_first"));
  ASSERT_NE(QavMain::_qavMain, nullptr);
  // The first scene's driver went with its camera, so the pointer has to be that of the camera now
  // loaded.
  EXPECT_EQ(QavMain::_qavMain, host.engine().activeScene()->find("Main Camera")->get<QavMain>());
  EXPECT_EQ(QavMain::_qavMain->touch_trans.size(), 1u);
  UiObject* mask = QavAi::sceneMask;
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->get<UiImage>()->color().a, 1.0f);
  host.run(30);
  EXPECT_EQ(mask->get<UiImage>()->color().a, 0.0f);
  // Looked up after the second load, since the first scene's window no longer exists.
  UiObject* win = host.engine().activeScene()->find("_win");
  tapTheButton();
  EXPECT_TRUE(win->activeSelf());
}

TEST_F(HooksTest, ASceneWithoutCameraNamesTheFaultAndStillRegisters) {
  // Begins before the start, because the missing camera is reported during the load.
  LogCapture log;
  ASSERT_TRUE(host.engine().start("registry_overlay"));
  EXPECT_TRUE(log.contains(LogLevel::Error, "Main Camera"));
  EXPECT_NE(QavNode::find("extra"), nullptr);
  // Frames must also run in a scene that has no camera to carry a driver.
  host.run(2);
}

TEST_F(HooksTest, TextsOfTheNewSceneHearChangesAfterTheWatchersWereReset) {
  _all::_int("hookScore", 1);
  QavSave::addInt("lv", 1);  // the scene file's text shows it
  QavSave::iset("lv", 2);
  ASSERT_TRUE(host.engine().start("registry_first"));
  ASSERT_TRUE(host.engine().loadScene("registry_first"));
  host.run(1);
  const UiText* hud = host.engine().activeScene()->find("hud_txt+#hookScore+/+lv")->get<UiText>();
  EXPECT_EQ(hud->text(), "1/2");
  _all::_int("hookScore", 3);
  QavSave::iset("lv", 4);
  host.run(1);
  EXPECT_EQ(hud->text(), "3/4") << "the rebuild binds after the reset, not before";
}

}  // namespace
}  // namespace uc
