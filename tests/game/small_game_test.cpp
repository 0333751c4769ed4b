// The end-of-level panel: what a win and a loss show, taps on its buttons through the
// pointer, level advance from the saved level, and a table or host that is missing.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/log.h"
#include "game/game_save.h"
#include "game/small_game.h"
#include "scene/actions_fixture.h"

namespace uc {
namespace {

class SmallGameTest : public ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    SmallGame::dataArr = {10, 11, 20, 21, 30, 31, 40, 41, 50, 51};
    SmallGame::nowRand = 1;
    SmallGame::nowStep = 1;
    calls.clear();
    SmallGame::init([this](int a, int b) { calls.emplace_back(a, b); });
  }
  void TearDown() override {
    SmallGame::setDataFun = nullptr;
    SmallGame::dataArr.clear();
    ActionsTest::TearDown();
  }

  // A hidden panel with its two buttons side by side and, when asked, a result text.
  SmallGame& panel(bool withText = true) {
    UiObject& p = element("panel", kImage);
    p.rect().setSizeDelta({800, 600});
    UiObject& next = element("next", kImage, &p);
    next.rect().setSizeDelta({200, 100});
    next.rect().setLocalPosition({-200, -150, 0});
    UiObject& reset = element("reset", kImage, &p);
    reset.rect().setSizeDelta({200, 100});
    reset.rect().setLocalPosition({200, -150, 0});
    SmallGame& g = p.add<SmallGame>();
    g.btn_next = &next;
    g.btn_reset = &reset;
    if (withText) g.text = &element("result", kText, &p);
    host.run(1);  // started: buttons bound
    p.setActive(false);
    return g;
  }
  void tapOn(UiObject& o) {
    const Vec3 c = o.rect().position();
    host.press(c.x, c.y, 1);
    host.release(c.x, c.y, 2);
    host.run(2);
  }
  std::vector<std::pair<int, int>> calls;
};

TEST_F(SmallGameTest, EndShowsOneButtonAndTheResultAndOpensThePanel) {
  SmallGame& g = panel();
  EXPECT_EQ(SmallGame::_main, &g);
  for (const bool win : {true, false}) {
    g.object().setActive(false);
    g.end(win);
    runFor(0.3f);
    EXPECT_TRUE(g.object().activeSelf()) << win;
    EXPECT_EQ(g.btn_next->activeSelf(), win);
    EXPECT_EQ(g.btn_reset->activeSelf(), !win);
    EXPECT_EQ(g.text->get<UiText>()->text(), win ? "胜利" : "失败");
  }
}

TEST_F(SmallGameTest, PanelWithoutTextOnlySwitchesButtonsAndOpens) {
  SmallGame& g = panel(false);
  LogCapture log;
  g.end(false);
  runFor(0.3f);
  EXPECT_TRUE(g.object().activeSelf());
  EXPECT_FALSE(g.btn_next->activeSelf());
  EXPECT_TRUE(g.btn_reset->activeSelf());
  EXPECT_EQ(log.count(LogLevel::Warning) + log.count(LogLevel::Error), 0u);
}

TEST_F(SmallGameTest, TapOnNextSavesTheLevelHandsTheHostItsNumbersAndCloses) {
  SmallGame& g = panel();
  _save::lv(3);
  g.end(true);
  runFor(0.3f);
  tapOn(*g.btn_next);
  EXPECT_EQ(_save::lv(), 4);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::make_pair(SmallGame::dataArr[8], SmallGame::dataArr[9]));
  EXPECT_EQ(SmallGame::nowRand, 50);
  EXPECT_EQ(SmallGame::nowStep, 51);
  runFor(0.3f);
  EXPECT_FALSE(g.object().activeSelf());
}

TEST_F(SmallGameTest, TapOnResetReplaysTheLevelAndCloses) {
  SmallGame& g = panel();
  SmallGame::setLv(1);
  calls.clear();
  g.end(false);
  runFor(0.3f);
  tapOn(*g.btn_reset);
  EXPECT_EQ(_save::lv(), 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::make_pair(20, 21));
  runFor(0.3f);
  EXPECT_FALSE(g.object().activeSelf());
}

TEST_F(SmallGameTest, ALevelTheTableLacksChangesNothingAndIsNamed) {
  SmallGame::setLv(2);
  calls.clear();
  for (const int L : {5, -1}) {
    LogCapture log;
    SmallGame::setLv(L);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "关卡表里没有这一关: " + std::to_string(L)));
  }
  _save::lv(4);  // the last level of the table: there is no next one
  SmallGame::nextLv();
  EXPECT_EQ(_save::lv(), 4);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(SmallGame::nowRand, 30);
  EXPECT_EQ(SmallGame::nowStep, 31);
}

TEST_F(SmallGameTest, WithoutAHostTheButtonsStillCloseThePanel) {
  SmallGame& g = panel();
  SmallGame::setDataFun = nullptr;
  g.end(false);
  runFor(0.3f);
  LogCapture log;
  tapOn(*g.btn_reset);
  runFor(0.3f);
  EXPECT_FALSE(g.object().activeSelf());
  EXPECT_TRUE(log.contains(LogLevel::Warning, "结束面板没有关卡设置函数"));
}

TEST_F(SmallGameTest, AGonePanelIsNoLongerTheMainOne) {
  SmallGame& g = panel();
  ASSERT_EQ(SmallGame::_main, &g);
  host.engine().loadScene("empty");
  host.run(1);
  EXPECT_EQ(SmallGame::_main, nullptr);
}

}  // namespace
}  // namespace uc

namespace uc {
namespace {

// A panel as a scene file holds it, its references given by path. It is active in the
// file: scripts of inactive objects do not start, so a hidden panel would not be bound.
TEST(SmallGameScene, APanelFromAFileIsBoundWhenItsSceneStarts) {
  HeadlessHost host{UC_TEST_DATA};
  ASSERT_TRUE(host.engine().start("small_game"));
  host.run(1);
  SmallGame* g = SmallGame::_main;
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->text, nullptr);
  EXPECT_EQ(g->text->name(), "result");
  std::vector<std::pair<int, int>> calls;
  SmallGame::dataArr = {1, 2, 3, 4};
  SmallGame::nowRand = 3;
  SmallGame::nowStep = 4;
  SmallGame::init([&](int a, int b) { calls.emplace_back(a, b); });
  g->end(false);
  host.run(20);
  EXPECT_EQ(g->text->get<UiText>()->text(), "失败");
  const Vec3 c = g->btn_reset->rect().position();
  host.press(c.x, c.y, 1);
  host.release(c.x, c.y, 2);
  host.run(20);
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{3, 4}}));
  EXPECT_FALSE(g->object().activeSelf());
  SmallGame::setDataFun = nullptr;
  SmallGame::dataArr.clear();
  QavMain::_qavMain = nullptr;
}

}  // namespace
}  // namespace uc
