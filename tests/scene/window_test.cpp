// Pop-up windows: open, close and toggle requests queued per window group, the
// group a name resolves to, and window actions inside button chains.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "actions_fixture.h"
#include "engine/log.h"
#include "model/pool.h"

namespace uc {
namespace {

using WindowTest = ActionsTest;
using Ran = std::vector<std::string>;

float alpha(UiObject& o) { return o.get<UiImage>()->color().a; }
float scale(UiObject& o) { return o.rect().localScale().x; }

TEST_F(WindowTest, OpenPopsInAndClosePopsOut) {
  UiObject& panel = box("panel", {0, 300, 0});
  panel.setActive(false);
  int called = 0;
  QavAi::window1(
      nullptr, [&](int k) { called += 1 + k; }, "panel");
  // Decided at once: shown, transparent and large; the continuation already ran.
  EXPECT_EQ(called, 1);
  EXPECT_TRUE(panel.activeSelf());
  EXPECT_FLOAT_EQ(scale(panel), 1.5f);
  EXPECT_FLOAT_EQ(alpha(panel), 0.0f);
  runFor(0.1f);
  EXPECT_NEAR(scale(panel), 1.25f, 1e-3);
  EXPECT_NEAR(alpha(panel), 0.5f, 1e-3);
  runFor(0.1f);
  EXPECT_FLOAT_EQ(scale(panel), 1.0f);
  EXPECT_FLOAT_EQ(alpha(panel), 1.0f);

  QavAi::window0(nullptr, nullptr, "panel");  // game code: no continuation
  runFor(0.1f);
  EXPECT_TRUE(panel.activeSelf());
  EXPECT_NEAR(scale(panel), 1.25f, 1e-3);
  runFor(0.1f);
  // Hidden and reset for the next opening.
  EXPECT_FALSE(panel.activeSelf());
  EXPECT_FLOAT_EQ(scale(panel), 1.0f);
  EXPECT_FLOAT_EQ(alpha(panel), 0.0f);
}

TEST_F(WindowTest, TheFirstRequestOfAGroupFadesToATenthThenHides) {
  UiObject& panel = box("panel", {0, 300, 0});
  for (float mid : {0.55f, 0.5f}) {  // first close: towards 0.1; a later one: towards 0
    SCOPED_TRACE(mid);
    QavAi::window0(nullptr, nullptr, "panel");
    runFor(0.1f);
    EXPECT_NEAR(alpha(panel), mid, 1e-3);
    runFor(0.1f);
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_FLOAT_EQ(alpha(panel), 0.0f);
    QavAi::window1(nullptr, nullptr, "panel");
    runFor(0.2f);
  }
}

TEST_F(WindowTest, ASecondToggleWaitsForTheFirstAndActsOnTheNewState) {
  UiObject& panel = box("panel", {0, 300, 0});
  panel.setActive(false);
  std::vector<long> decided;
  auto note = [&](int) { decided.push_back(host.frame()); };
  const long start = host.frame();
  QavAi::window(nullptr, note, "panel");
  host.run(1);
  QavAi::window(nullptr, note, "panel");
  EXPECT_EQ(decided.size(), 1u);
  runFor(0.2f);
  // The second was decided when the opening ended (0.2 s = 12 frames), as a close.
  ASSERT_EQ(decided.size(), 2u);
  EXPECT_EQ(decided[1] - start, 12);
  EXPECT_TRUE(panel.activeSelf());
  runFor(0.2f);
  EXPECT_FALSE(panel.activeSelf());
}

TEST_F(WindowTest, RedundantRequestsAnimateNothingAndTheChainGoesOn) {
  UiObject& open = box("open", {0, 300, 0});
  UiObject& shut = box("shut", {0, -300, 0});
  shut.setActive(false);
  int called = 0;
  QavAi::window1(
      nullptr, [&](int) { ++called; }, "open");
  QavAi::window0(
      nullptr, [&](int) { ++called; }, "shut");
  EXPECT_EQ(called, 2);
  runFor(0.3f);
  EXPECT_TRUE(open.activeSelf());
  EXPECT_FLOAT_EQ(scale(open), 1.0f);
  EXPECT_FLOAT_EQ(alpha(open), 1.0f);
  EXPECT_FALSE(shut.activeSelf());
}

TEST_F(WindowTest, NamesResolveToTheElementItsAncestorsOrARegistryGroup) {
  UiObject& grand = box("grand", {0, 0, 0});
  UiObject& par = element("par", kImage, &grand);
  UiObject& other = box("other", {0, 300, 0});
  UiObject& keyed = box("parentPanel", {0, -300, 0});
  struct Row {
    const char* name;
    std::vector<UiObject*> want;
  };
  const std::vector<Row> rows = {
      {"", {nullptr}},  // the acting element itself
      {"this", {nullptr}},   {"parent", {&par}},        {"parent1", {&par}},
      {"parent2", {&grand}}, {"parent3", {canvas}},     {"parent0", {nullptr}},
      {"other", {&other}},   {"parentPanel", {&keyed}},  // not a number after "parent": a key
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    UiObject& acting = element("c" + std::to_string(n++), kImage, &par);
    std::vector<UiObject*> want = row.want;
    for (auto& w : want)
      if (!w) w = &acting;
    EXPECT_EQ(QavAi::window_getNode(&acting.rect(), row.name).gameObjects, want);
  }
  // Beyond the root: an empty group and a warning; a request on it only calls back.
  UiObject& deep = element("deep", kImage, &par);
  LogCapture log;
  Node& none = QavAi::window_getNode(&deep.rect(), "parent9");
  EXPECT_TRUE(none.gameObjects.empty());
  EXPECT_TRUE(log.contains(LogLevel::Warning, "parent9"));
  int called = 0;
  QavAi::window_fun(
      none, [&](int) { ++called; }, 0);
  EXPECT_EQ(called, 1);
}

TEST_F(WindowTest, AnElementKeepsTheGroupItResolvedFirst) {
  UiObject& a = box("a", {0, 300, 0});
  box("b", {0, -300, 0});
  UiObject& acting = box("acting", {0, 0, 0});
  Node& first = QavAi::window_getNode(&acting.rect(), "a");
  EXPECT_EQ(&QavAi::window_getNode(&acting.rect(), "b"), &first);
  EXPECT_EQ(first.gameObjects, std::vector<UiObject*>{&a});
}

TEST_F(WindowTest, AWindowActionCallsBackAtOnceSoTheNextActionRunsInTheSameFrame) {
  UiObject& panel = box("panel", {0, 300, 0});
  panel.setActive(false);
  button("open", {"window1", "panel", "note"}, {0, -300, 0});
  const Vec3 c = centre("open");
  host.press(c.x, c.y, 1);
  host.release(c.x, c.y, 2);
  host.run(2);
  EXPECT_EQ(TestActs::ran, Ran{"note"});
  EXPECT_TRUE(panel.activeSelf());
  EXPECT_GT(scale(panel), 1.4f);  // one frame into the pop
}

TEST_F(WindowTest, AWindowActionWithoutItsArgumentActsOnTheButtonItself) {
  UiObject& self = button("self", {"window"}, {0, 0, 0});
  tap("self");
  EXPECT_TRUE(self.activeSelf());
  runFor(0.2f);
  EXPECT_FALSE(self.activeSelf());
}

TEST_F(WindowTest, OpenThisFromGameCodeAndCloseFromAButtonInsideThroughItsParent) {
  UiObject& panel = box("panel", {0, 300, 0});
  panel.setActive(false);
  UiObject& close = button("close", {"window0", "parent", "note"}, {0, 0, 0}, &panel);
  QavAi::window1(&panel.rect(), nullptr, "this");
  runFor(0.2f);
  ASSERT_TRUE(panel.activeSelf());
  tap("close");
  EXPECT_EQ(TestActs::ran, Ran{"note"});
  runFor(0.2f);
  EXPECT_FALSE(panel.activeSelf());
  // Opened again through the registry group, which never hid it itself.
  QavAi::window1(nullptr, nullptr, "panel");
  EXPECT_TRUE(panel.activeSelf());
  runFor(0.2f);
  tap("close");
  runFor(0.2f);
  EXPECT_FALSE(panel.activeSelf());
  // The same again through the registry group opens it once more.
  QavAi::window1(nullptr, nullptr, "panel");
  EXPECT_TRUE(panel.activeSelf());
  EXPECT_TRUE(close.activeInHierarchy());
}

TEST_F(WindowTest, AGroupOfOtherElementsAtAnEarlierGroupsAddressIsANewGroup) {
  UiObject& a = box("a", {0, 300, 0});
  UiObject& b = box("b", {0, -300, 0});
  b.setActive(false);
  auto group = std::make_unique<Node>();
  Node* at = group.get();
  group->add(a);
  QavAi::window_fun(*group, nullptr, 0);
  runFor(0.2f);
  ASSERT_FALSE(a.activeSelf());
  // The same object now holding another element, as a caller's new group would.
  *group = Node{};
  group->add(b);
  ASSERT_EQ(group.get(), at);
  QavAi::window_fun(*group, nullptr, 1);
  EXPECT_TRUE(b.activeSelf());
  EXPECT_FALSE(a.activeSelf());
  runFor(0.2f);
  EXPECT_FLOAT_EQ(scale(b), 1.0f);
}

TEST_F(WindowTest, EntriesGoWithTheirElements) {
  UiObject& panel = box("panel", {0, 300, 0});
  UiRect* acting = &panel.rect();
  QavAi::window0(acting, nullptr, "this");
  ASSERT_EQ(QavAi::windowTween1.count(acting), 1u);
  const std::size_t groups = QavAi::windowTween.size();
  ASSERT_TRUE(host.engine().loadScene("empty"));
  EXPECT_EQ(QavAi::windowTween1.count(acting), 0u);
  EXPECT_EQ(QavAi::windowTween.size(), groups - 1);
}

// Each level opens (or closes) a window with a pop and then shows or hides the same
// elements through another group at once, as the next-level action hides "end".
TEST_F(WindowTest, AChangeThroughAnotherGroupAfterAWindowReachesTheElementsEveryLevel) {
  UiObject& end = box("end", {0, 300, 0});
  UiObject& endToo = box("end", {100, 300, 0});  // a key registered twice
  UiObject& own = box("own", {0, 150, 0});
  UiObject& x = box("x", {0, 0, 0});
  UiObject& panel = box("panel", {0, -150, 0});
  UiObject& inside = box("inside", {0, 0, 0}, &panel);
  for (UiObject* o : {&end, &endToo, &own}) o->setActive(false);
  // An entity of a pool, with a bound child "part".
  UiObject& container = element("pool+fx");
  UiObject& cell = element("cell", kImage, &container);
  UiObject& part = element("part", kImage, &cell);
  const std::vector<std::string> strs{"pool", "fx"};
  ASSERT_NE(Pool::createPool(container, strs), nullptr);
  Data& entity = *Pool::poolMap.at("fx")->add();
  ASSERT_TRUE(cell.activeSelf());

  struct Row {
    const char* how;
    std::vector<UiObject*> elements;
    bool opens;
    std::function<void()> window, other;
  };
  const Row rows[] = {
      {"opened by its key, hidden by key",
       {&end, &endToo},
       true,
       [&] { QavAi::window1(&end.rect(), nullptr, "end"); },
       [&] { qav::_node("end", false); }},
      {"opened through this, hidden by key",
       {&own},
       true,
       [&] { QavAi::window1(&own.rect(), nullptr, "this"); },
       [&] { qav::_node("own", false); }},
      {"closed by its key, shown by key",
       {&x},
       false,
       [&] { QavAi::window0(nullptr, nullptr, "x"); },
       [&] { qav::_node("x", true); }},
      {"closed from inside through parent, shown by key",
       {&panel},
       false,
       [&] { QavAi::window0(&inside.rect(), nullptr, "parent"); },
       [&] { qav::_node("panel", true); }},
      {"an entity closed through this, shown through the entity",
       {&cell},
       false,
       [&] { QavAi::window0(&cell.rect(), nullptr, "this"); },
       [&] { qav::_node(entity, true); }},
      {"an entity's part closed through this, shown through its bound group",
       {&part},
       false,
       [&] { QavAi::window0(&part.rect(), nullptr, "this"); },
       [&] { qav::_node(*entity._node("part"), true); }},
  };
  for (const Row& row : rows) {
    for (int level = 1; level <= 4; ++level) {
      SCOPED_TRACE(std::string(row.how) + ", level " + std::to_string(level));
      row.window();
      runFor(0.2f);
      for (UiObject* o : row.elements) EXPECT_EQ(o->activeSelf(), row.opens);
      row.other();
      for (UiObject* o : row.elements) EXPECT_EQ(o->activeSelf(), !row.opens);
    }
  }
}

TEST_F(WindowTest, AWindowHiddenByKeyWhileItsPopRunsStaysShut) {
  UiObject& end = box("end", {0, 300, 0});
  end.setActive(false);
  QavAi::window1(&end.rect(), nullptr, "end");
  runFor(0.1f);
  qav::_node("end", false);  // the player went on before the pop ended
  runFor(0.3f);
  EXPECT_FALSE(end.activeSelf());

  // The next level opens it in full.
  QavAi::window1(&end.rect(), nullptr, "end");
  runFor(0.2f);
  EXPECT_TRUE(end.activeSelf());
  EXPECT_FLOAT_EQ(scale(end), 1.0f);
  EXPECT_FLOAT_EQ(alpha(end), 1.0f);

  // Hidden by key while closing: shut at once, reset when the pop ends.
  QavAi::window0(&end.rect(), nullptr, "end");
  runFor(0.1f);
  qav::_node("end", false);
  EXPECT_FALSE(end.activeSelf());
  runFor(0.2f);
  EXPECT_FALSE(end.activeSelf());
  EXPECT_FLOAT_EQ(scale(end), 1.0f);
  QavAi::window1(&end.rect(), nullptr, "end");
  EXPECT_TRUE(end.activeSelf());
}

// The web page brings what no first frame shows after it (Resources::setArriving): a
// window opening before its sprites are here waits for them, with nothing due
// meanwhile (the page wakes the frames when a file comes), then pops as usual.
// Closing never waits, nor does art only a hidden child shows.
TEST_F(WindowTest, AWindowOpensOnlyOnceItsArtIsHere) {
  UiObject& panel = box("panel", {0, 300, 0});
  UiObject& button = element("button", kImage, &panel);
  UiObject& hidden = element("hidden", kImage, &panel);
  panel.get<UiImage>()->setSprite("sprites/late_panel");
  button.get<UiImage>()->setSprite("sprites/late_button");
  hidden.get<UiImage>()->setSprite("sprites/late_hidden");
  hidden.setActive(false);
  panel.setActive(false);
  std::set<std::string> onItsWay = {"late_panel.png", "late_button.png", "late_hidden.png"};
  host.engine().resources().setArriving(
      [&](const std::filesystem::path& f) { return onItsWay.count(f.filename().string()) > 0; });
  int decided = 0;
  QavAi::window1(
      nullptr, [&](int) { ++decided; }, "panel");
  runFor(0.5f);
  EXPECT_FALSE(panel.activeSelf());
  EXPECT_EQ(decided, 0);
  EXPECT_GE(host.engine().dueIn(), kNeverDue);
  onItsWay.erase("late_panel.png");
  runFor(0.1f);
  EXPECT_FALSE(panel.activeSelf()) << "the button's sprite is still on its way";
  onItsWay.erase("late_button.png");
  host.run(1);
  EXPECT_TRUE(panel.activeSelf());
  EXPECT_EQ(decided, 1);
  runFor(0.2f);
  EXPECT_FLOAT_EQ(scale(panel), 1.0f);
  EXPECT_FLOAT_EQ(alpha(panel), 1.0f);

  onItsWay = {"late_panel.png"};
  QavAi::window0(nullptr, nullptr, "panel");
  runFor(0.2f);
  EXPECT_FALSE(panel.activeSelf());
  host.engine().resources().setArriving(nullptr);
}

}  // namespace
}  // namespace uc
