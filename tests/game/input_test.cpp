// The game scene played through its input: several pointer events in one frame, the
// keyboard alone, and the targets and lines a screen reader is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/save_file.h"
#include "frame/game_sound.h"
#include "frame/qav_main.h"
#include "game/board_access.h"
#include "game/game_save.h"
#include "game/zada.h"
#include "scene/qav_hooks.h"
#include "scene/qav_node.h"
#include "support/temp_path.h"

namespace uc {
namespace {

class GameInput : public ::testing::Test {
 protected:
  void SetUp() override {
    QavHooks::enabled = true;
    _save::lv(1);  // the save store outlives a test
    host.engine().access().listening = true;
    ASSERT_TRUE(host.engine().start("game"));
  }
  void TearDown() override {
    QavHooks::enabled = false;
    QavNode::clearMaps();
    QavMain::_qavMain = nullptr;
  }
  void script(const std::string& text) {
    std::vector<PointerEvent> events;
    std::string error;
    ASSERT_TRUE(parsePointerScript(text, events, error)) << error;
    host.addEvents(events);
  }
  void keys(std::initializer_list<Key> ks, long from = 1) {
    for (const Key k : ks) host.key(k, from++);
  }
  const std::vector<AccessItem>& items() { return host.engine().access().items(); }
  const AccessItem* item(const std::string& name) {
    const auto it =
        std::find_if(items().begin(), items().end(), [&](auto& i) { return i.name == name; });
    return it == items().end() ? nullptr : &*it;
  }
  bool ringShown() {
    const UiObject* ring = host.engine().activeScene()->find("keyFocus");
    return ring && ring->activeSelf();
  }
  HeadlessHost host{UC_SOURCE_ASSETS};
};

// Plays the game scene from level 1 with a pointer script; the saved level after it.
int levelAfter(const std::string& text, long frames) {
  QavHooks::enabled = true;
  _save::lv(1);
  int level = 0;
  {
    HeadlessHost host{UC_SOURCE_ASSETS};
    std::vector<PointerEvent> events;
    std::string error;
    EXPECT_TRUE(parsePointerScript(text, events, error)) << error;
    host.addEvents(events);
    EXPECT_TRUE(host.engine().start("game"));
    host.run(frames);
    level = _save::lv();
  }
  QavHooks::enabled = false;
  QavNode::clearMaps();
  QavMain::_qavMain = nullptr;
  return level;
}

// The undercover of level 1 sits at canvas (540, 1394), the end window's button at
// (540, 745). However the events of a frame fall, each is judged where it happened.
TEST(SameFrameInput, EveryEventOfAFrameIsJudgedWhereItHappened) {
  const std::string found = "10 press 540 1394\n11 release 540 1394\n";
  struct Case {
    const char* events;
    int level;
  } cases[] = {
      {"120 press 540 745\n121 release 540 745\n121 move 100 100\n", 2},
      {"120 press 540 745\n121 release 540 745\n", 2},
      {"120 press 540 745\n120 release 540 745\n120 move 100 100\n", 2},
      {"120 press 540 745\n121 move 100 100\n121 move 540 745\n121 release 540 745\n", 2},
      // Moved off and released there in the same frame: outside, no action.
      {"120 press 540 745\n121 move 100 100\n121 release 100 100\n121 move 540 745\n", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(levelAfter(found + c.events, 130), c.level) << c.events;
  // The found tap itself in one frame, with a move away after it.
  EXPECT_EQ(levelAfter("10 press 540 1394\n10 release 540 1394\n10 move 1 1\n"
                       "120 press 540 745\n120 release 540 745\n",
                       130),
            2);
}

TEST_F(GameInput, TwoTapsInOneFrameBothReachTheBoard) {
  host.run(60);
  ASSERT_NE(Zada::current(), nullptr);
  Zada& board = *Zada::current();
  // Two wrong cells of level 1, bottom left and bottom right, in one frame.
  const long f = host.frame() + 1;
  script(std::to_string(f) + " press 340 990\n" + std::to_string(f) + " release 340 990\n" +
         std::to_string(f) + " press 740 990\n" + std::to_string(f) + " release 740 990\n");
  host.run(2);
  EXPECT_EQ(board.map->_get(0)->_int("error"), 1);
  EXPECT_EQ(board.map->_get(2)->_int("error"), 1);
}

TEST_F(GameInput, TheKeyboardAlonePlaysALevelToItsEnd) {
  host.engine().access().listening = false;  // the keyboard alone, no screen reader
  host.run(30);
  EXPECT_FALSE(ringShown()) << "no focus is drawn before a key";
  EXPECT_EQ(host.engine().activeScene()->find("keyFocus"), nullptr);
  // The first key shows the focus on the top-left cell; the undercover of level 1 is
  // the next one to the right. A wrong cell first: down to the middle left.
  keys({Key::Down, Key::Down, Key::Enter});
  host.run(5);
  ASSERT_TRUE(ringShown());
  ASSERT_NE(Zada::current(), nullptr);
  const int middleLeft = 0 + 1 * Setting::m_mod1;
  EXPECT_EQ(Zada::current()->map->_get(middleLeft)->_int("error"), 1);
  keys({Key::Up, Key::Right, Key::Space});
  host.run(120);
  // The end window covers the board: the focus moves to its button, Enter presses it.
  ASSERT_NE(item("下一关"), nullptr) << "the keyboard's targets are published too";
  EXPECT_EQ(item("粉军，被攻击 0 次"), nullptr) << "cells under the window are not reachable";
  keys({Key::Enter});
  host.run(3);
  EXPECT_EQ(_save::lv(), 2);
}

TEST_F(GameInput, ScreenReadersGetTheCellsTheButtonsAndEveryLine) {
  host.run(30);
  // Level 1: rows from the top, camp/times attacked: 0/0 1/1 0/0; 1/2 0/1 0/0; 1/0 0/2 1/2.
  const char* want[3][3] = {{"粉军，被攻击 0 次", "绿军，被攻击 1 次", "粉军，被攻击 0 次"},
                            {"绿军，被攻击 2 次", "粉军，被攻击 1 次", "粉军，被攻击 0 次"},
                            {"绿军，被攻击 0 次", "粉军，被攻击 2 次", "绿军，被攻击 2 次"}};
  int cells = 0;
  for (const auto& i : items()) {
    if (i.row < 0) continue;
    ++cells;
    EXPECT_EQ(i.name, want[i.row][i.col]) << i.row << "," << i.col;
  }
  EXPECT_EQ(cells, 9);
  ASSERT_FALSE(items().empty());
  EXPECT_EQ(items().front().row, -1) << "the strip's buttons come first in reading order";
  std::vector<std::string> spoken = host.engine().access().takeSpoken();
  ASSERT_EQ(spoken.size(), 1u);
  EXPECT_EQ(spoken[0].rfind("游戏提示", 0), 0u) << spoken[0];

  // A screen reader taps the bottom-left cell: a wrong accusation, read out whole.
  const auto bottomLeft = std::find_if(items().begin(), items().end(),
                                       [](auto& i) { return i.row == 2 && i.col == 0; });
  host.engine().pushActivation(static_cast<int>(bottomLeft - items().begin()));
  host.run(2);
  spoken = host.engine().access().takeSpoken();
  ASSERT_EQ(spoken.size(), 1u);
  EXPECT_EQ(spoken[0], Zada::current()->map->_get(0)->_string("show")) << "an excuse line";
  EXPECT_NE(item("绿军，被攻击 0 次，已冤枉"), nullptr);
  EXPECT_FALSE(ringShown()) << "a screen reader's tap draws no keyboard focus";
}

// What a sighted new player reads, a screen reader is given: each tutorial page's texts
// while that page shows (and not the pages beside it, under the curtains), the level
// plate once the tutorial is closed, and the strip's buttons by Chinese names that say
// the sound's state.
TEST(ShownTexts, TheTutorialPageByPageThePlateAndTheStripsNames) {
  QavHooks::enabled = true;
  const std::filesystem::path dir = test::tempPath("input_teach");
  std::filesystem::remove_all(dir);
  SaveFile::setDirectory(dir);  // a new player: no level saved
  {
    HeadlessHost host{UC_SOURCE_ASSETS};
    Accessibility& access = host.engine().access();
    access.listening = true;
    ASSERT_TRUE(host.engine().start("game"));
    host.run(30);
    Scene& scene = *host.engine().activeScene();
    const auto has = [&](const std::string& t) {
      return std::find(access.texts().begin(), access.texts().end(), t) != access.texts().end();
    };
    const auto textOf = [&](const std::string& path) {
      const UiObject* o = scene.findPath(path);
      EXPECT_NE(o, nullptr) << path;
      return o ? o->get<UiText>()->text() : std::string();
    };
    const auto tap = [&](const std::string& name) {
      const auto& items = access.items();
      const auto it =
          std::find_if(items.begin(), items.end(), [&](auto& i) { return i.name == name; });
      ASSERT_NE(it, items.end()) << name;
      host.engine().pushActivation(static_cast<int>(it - items.begin()));
      host.run(30);
    };
    const std::string page = "Canvas/_teach/_teachShow/page";
    const int pages = scene.findPath("Canvas/_teach/_teachShow")->rect().childCount();
    std::vector<std::string> bodies;
    for (int p = 1; p <= pages; ++p) bodies.push_back(textOf(page + std::to_string(p) + "/body"));
    for (int shown = 0; shown < pages; ++shown) {
      EXPECT_TRUE(has(textOf(page + std::to_string(shown + 1) + "/title"))) << shown;
      for (int p = 0; p < pages; ++p) EXPECT_EQ(has(bodies[p]), p == shown) << shown << " " << p;
      EXPECT_EQ(has(textOf(page + "1/art/a_name")), shown == 0) << "the worked art's labels";
      EXPECT_FALSE(has("第 1 关")) << "the plate is under the tutorial's backdrop";
      if (shown + 1 < pages) tap("下一页");
    }
    EXPECT_FALSE(has("下一页")) << "a button's label is its name, not a text";
    tap("知道了");
    host.run(60);
    EXPECT_TRUE(has("第 1 关")) << "the level plate";
    EXPECT_FALSE(has("0")) << "a cell's count is in its name";

    const auto names = [&] {
      std::vector<std::string> out;
      for (const auto& i : access.items())
        if (i.row < 0) out.push_back(i.name);
      return out;
    };
    const bool on = GameSound::enabled();
    const std::string state = on ? "声音：开" : "声音：关", other = on ? "声音：关" : "声音：开";
    std::vector<std::string> strip = names();
    EXPECT_NE(std::find(strip.begin(), strip.end(), "玩法说明"), strip.end());
    EXPECT_NE(std::find(strip.begin(), strip.end(), state), strip.end());
    for (const auto& n : strip)
      EXPECT_EQ(n.find_first_of("?abcdefghijklmnopqrstuvwxyz"), std::string::npos) << n;
    tap(state);
    strip = names();
    EXPECT_NE(std::find(strip.begin(), strip.end(), other), strip.end()) << "follows the switch";
    EXPECT_NE(GameSound::enabled(), on);
    GameSound::setEnabled(on);
  }
  QavHooks::enabled = false;
  QavNode::clearMaps();
  QavMain::_qavMain = nullptr;
  SaveFile::setDirectory({});
}

TEST(CellName, CampCountAndMarks) {
  const int camp1Twice = 1 | (2 << 9);
  EXPECT_EQ(cellName(camp1Twice, {}), "绿军，被攻击 2 次");
  EXPECT_EQ(cellName(0, {.accused = true, .pointedAt = true}), "粉军，被攻击 0 次，已冤枉，被指认");
  EXPECT_EQ(cellName(256 | (1 << 9), {.undercover = true}), "粉军，被攻击 1 次，卧底");
  EXPECT_EQ(cellName(3 << 9, {.magician = true}), "粉军，被攻击 3 次，魔法师");
}

}  // namespace
}  // namespace uc
