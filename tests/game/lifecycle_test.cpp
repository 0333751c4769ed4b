// Levels that start while the previous level's sequences still run, outcomes in a row,
// damaged saved levels, scene reloads and a long random session.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <sstream>

#include "board_fixture.h"
#include "engine/log.h"
#include "game/game_save.h"
#include "game/trace.h"
#include "scene/qav_ai.h"

namespace uc {
namespace {

// What a freshly started level must look like once its pop-in has run.
void expectCleanLevel(BoardTest& t, Zada& board) {
  EXPECT_FALSE(qav::_node("end").gameObjects.at(0)->activeSelf()) << "the end window opened";
  EXPECT_EQ(board.object().name(), "touch");
  Setting::m_run([&](int v) {
    Data* d = board.map->_get(v);
    ASSERT_NE(d, nullptr) << "empty cell " << v;
    EXPECT_TRUE(d->isPoolAlive) << "cell " << v;
    EXPECT_TRUE(d->tran->object().activeSelf()) << "cell " << v;
    const Vec3 at = d->tran->position();
    const Vec3 want = board.map->GetPos_(v);
    EXPECT_NEAR(at.x, want.x, 0.5f) << "cell " << v;
    EXPECT_NEAR(at.y, want.y, 0.5f) << "cell " << v;
  });
  EXPECT_EQ(qav::_pool("fire")->aliveData, nullptr) << "a fireball is left on screen";
  (void)t;
}

// A sequence still running when a new level starts: the next-level action after any
// of them, or a mystery-box outcome that restarts the level while it is undecided.
enum class Running { PopIn, WrongTap, Found, Escape, Magician, Chain };
constexpr int kNextLevel = -1;
struct Overlap {
  const char* what;
  Running running;
  int level;
  float after;  // seconds from its start to the restart
  int restart;  // mystery-box outcome that restarts the level (3 or 6), or kNextLevel
};
void PrintTo(const Overlap& c, std::ostream* os) { *os << c.what; }
class LevelRestartTest : public BoardTest, public ::testing::WithParamInterface<Overlap> {};

TEST_P(LevelRestartTest, CancelsWhatThePreviousLevelStillRuns) {
  const Overlap& c = GetParam();
  start(c.level);
  if (c.running != Running::PopIn) seconds(1.5f);
  switch (c.running) {
    case Running::PopIn: break;
    case Running::WrongTap: tapCell(cell(0, 0)); break;
    case Running::Found: tapCell(board->v_zada); break;
    case Running::Escape: QavAi_::box(2); break;
    case Running::Magician: tapCell(board->v_zadaAtk); break;
    case Running::Chain: QavAi_::box(5); break;
  }
  seconds(c.after);
  if (c.restart == kNextLevel)
    QavAi_::nextLv(nullptr, nullptr);
  else
    QavAi_::box(c.restart);
  seconds(8);
  expectCleanLevel(*this, *board);
  EXPECT_EQ(_save::lv(), c.level + (c.restart == kNextLevel ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, LevelRestartTest,
    ::testing::Values(Overlap{"pop_in", Running::PopIn, 4, 0.05f, 3},
                      Overlap{"wrong_tap", Running::WrongTap, 1, 0.1f, 6},
                      Overlap{"found", Running::Found, 1, 0.2f, kNextLevel},
                      Overlap{"escape", Running::Escape, 1, 0.3f, kNextLevel},
                      Overlap{"magician", Running::Magician, 2, 1.0f, kNextLevel},
                      Overlap{"chain", Running::Chain, 2, 1.0f, kNextLevel}),
    [](const ::testing::TestParamInfo<Overlap>& p) { return std::string(p.param.what); });

TEST_F(BoardTest, NextLevelDuringThePopInShowsEachBlockOnItsOwnTime) {
  start(1);
  host.run(3);
  QavAi_::nextLv(nullptr, nullptr);
  host.run(2);
  ASSERT_EQ(board->setup().level, 2);
  // Frame by frame, no block shows before the new level's pop-in reaches it.
  for (int frame = 0; frame < 70; ++frame) {
    const float t = static_cast<float>(frame) / 60.0f;
    int i = 0;
    Setting::m_run([&](int v) {
      const float due =
          0.1f * static_cast<float>(board->setup().popIndex[static_cast<std::size_t>(i++)]);
      if (t + 0.02f < due) {
        EXPECT_FALSE(block(v).tran->object().activeSelf()) << "cell " << v << " at " << t;
      }
    });
    host.run(1);
  }
}

}  // namespace
}  // namespace uc

namespace uc {
namespace {

// Random taps in and around the board, random mystery-box outcomes at random moments,
// the next-level button whenever the end window is open, and now and then the scene
// loaded again mid-sequence. Every level starts whole; under the address sanitizer this
// also shows that no timeline outlives what it captured.
TEST_F(BoardTest, ARandomSessionOfManyLevels) {
  start(1);
  std::mt19937 rng(20240611);
  const auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  int levels = 0;
  for (int step = 0; step < 3000 && levels < 150; ++step) {
    const int action = pick(40);
    if (active("end")) {
      host.run(15);
      UiObject* next = qav::_node("end").gameObjects.at(0)->findChild("next_btn+nextLv");
      tapAt(next->rect().position());
      host.run(3);
      ++levels;
      SCOPED_TRACE("level " + std::to_string(_save::lv()));
      ASSERT_EQ(board->setup().level, _save::lv());
      Setting::m_run([&](int v) {
        Data* d = board->map->_get(v);
        ASSERT_TRUE(d && d->isPoolAlive) << "cell " << v;
      });
    } else if (action < 3) {
      QavAi_::box(pick(7));
    } else if (action == 3) {
      ASSERT_TRUE(host.engine().start("board"));
      host.run(1);
      board = Zada::current();
      ASSERT_NE(board, nullptr);
    } else if (action < 8) {
      tapAt({static_cast<float>(pick(1080)) - 540, static_cast<float>(pick(1920)) - 960, 0});
    } else {
      const int w = Setting::m_w;
      tapCell(cell(pick(w), pick(w)));
    }
    host.run(pick(30));
  }
  EXPECT_GE(levels, 100);
}

TEST_F(BoardTest, DamagedSavedLevelsStillPlay) {
  for (int lv : {0, -5, std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(lv);
    start(lv);
    EXPECT_EQ(board->setup().level, lv);
    seconds(1.5f);
    tapCell(board->v_zada);
    seconds(1.3f);
    EXPECT_TRUE(active("end"));
    QavAi_::nextLv(nullptr, nullptr);
    host.run(3);
    EXPECT_EQ(_save::lv(), lv + 1);
  }
}

}  // namespace
}  // namespace uc

namespace uc {
namespace {

// A level is decided once: by the found tap, the magician, or an ending mystery-box
// outcome (escape, chain fireball). What comes after that for the same level does
// nothing, so the level ends once, with the first decision's text, and the next level
// starts whole.
enum class Decision { Found, Magician, Escape, Chain };
enum class After { Box, TapUndercover, TapMagician };
struct Late {
  const char* what;
  int level;
  Decision first;
  After then;
  int box;  // the mystery-box outcome, for After::Box
  const char* endStart;
};
void PrintTo(const Late& c, std::ostream* os) { *os << c.what; }
class DecidedOnceTest : public BoardTest, public ::testing::WithParamInterface<Late> {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    GameTrace::open(&trace);
  }
  void TearDown() override {
    GameTrace::open(nullptr);
    BoardTest::TearDown();
  }
  int ends() const {
    int n = 0;
    for (std::size_t at = trace.str().find("\"ev\":\"end\""); at != std::string::npos;
         at = trace.str().find("\"ev\":\"end\"", at + 1))
      ++n;
    return n;
  }
  std::ostringstream trace;
};

TEST_P(DecidedOnceTest, WhatComesAfterTheDecisionDoesNothing) {
  const Late& c = GetParam();
  start(c.level);
  seconds(1.5f);
  const int undercover = board->v_zada, magician = board->v_zadaAtk;
  switch (c.first) {
    case Decision::Found: tapCell(undercover); break;
    case Decision::Magician: tapCell(magician); break;
    case Decision::Escape: QavAi_::box(2); break;
    case Decision::Chain: QavAi_::box(5); break;
  }
  host.run(10);
  LogCapture log;
  switch (c.then) {
    case After::Box: QavAi_::box(c.box); break;
    case After::TapUndercover: tapCell(undercover); break;
    case After::TapMagician: tapCell(magician); break;
  }
  seconds(10);
  EXPECT_EQ(ends(), 1) << trace.str();
  EXPECT_TRUE(active("end"));
  EXPECT_EQ(shown("endShow").rfind(c.endStart, 0), 0u) << shown("endShow");
  EXPECT_EQ(board->setup().level, c.level);
  EXPECT_EQ(board->setup().passes, 1);
  EXPECT_EQ(Setting::m_w, 3);
  EXPECT_FALSE(log.contains("不能删除已经删除的data"));
  if (c.first == Decision::Found) {
    EXPECT_TRUE(block(undercover).isPoolAlive) << "the found undercover was deleted";
    EXPECT_TRUE(mark(undercover, "zada"));
  }
  QavAi_::nextLv(nullptr, nullptr);
  seconds(8);
  EXPECT_EQ(_save::lv(), c.level + 1);
  expectCleanLevel(*this, *board);
  EXPECT_EQ(ends(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Decisions, DecidedOnceTest,
    ::testing::Values(
        Late{"found_then_escape", 9, Decision::Found, After::Box, 2, "我实在太厉害了"},
        Late{"found_then_chain", 2, Decision::Found, After::Box, 5, "我实在太厉害了"},
        Late{"found_then_new_size", 1, Decision::Found, After::Box, 3, "我实在太厉害了"},
        Late{"found_then_more_passes", 1, Decision::Found, After::Box, 6, "我实在太厉害了"},
        Late{"magician_then_escape", 2, Decision::Magician, After::Box, 2, "该死的魔法师"},
        Late{"escape_then_magician", 2, Decision::Escape, After::TapMagician, 0, "可恶，找了"},
        Late{"escape_then_undercover", 2, Decision::Escape, After::TapUndercover, 0, "可恶，找了"},
        Late{"escape_then_hint", 1, Decision::Escape, After::Box, 4, "可恶，找了"},
        Late{"escape_then_chain", 2, Decision::Escape, After::Box, 5, "可恶，找了"},
        Late{"chain_then_escape", 2, Decision::Chain, After::Box, 2, "还好，我没有得罪他"},
        Late{"chain_then_more_passes", 2, Decision::Chain, After::Box, 6, "还好，我没有得罪他"}),
    [](const ::testing::TestParamInfo<Late>& p) { return std::string(p.param.what); });

// The player's path: the undercover found, the mystery box pressed while the found
// sequence runs (no advert is offered for a decided level), then the end window's button. The
// next level is played, not skipped.
TEST_F(BoardTest, TheBoxAfterTheFoundTapLeavesTheNextLevelToBePlayed) {
  std::ostringstream trace;
  GameTrace::open(&trace);
  start(9);
  seconds(1.5f);
  tapCell(board->v_zada);
  qav::_randNum = boxState(2);
  tapKey("ad");
  ad->flush();
  seconds(3);
  UiObject* next = qav::_node("end").gameObjects.at(0)->findChild("next_btn+nextLv");
  ASSERT_NE(next, nullptr);
  tapAt(next->rect().position());
  seconds(3);
  GameTrace::open(nullptr);
  EXPECT_EQ(_save::lv(), 10);
  EXPECT_FALSE(active("end")) << "the old level's sequence opened the window again";
  EXPECT_EQ(board->setup().level, 10);
  EXPECT_EQ(trace.str().find("\"ev\":\"end\""), trace.str().rfind("\"ev\":\"end\"")) << trace.str();
  EXPECT_EQ(trace.str().find("可恶，找了"), std::string::npos) << trace.str();
  // The decided level's box offered no advert, so it never ran.
  EXPECT_EQ(trace.str().find("\"ev\":\"box\""), std::string::npos) << trace.str();
}

// The next-level action stops the old level's sequences when it is pressed, not when
// the new level starts two frames later: an escape ending in between would open the
// end window over the new level.
TEST_F(BoardTest, NextLevelStopsTheOldLevelsSequencesAtOnce) {
  // The frame on which the escape ends the level, counted from the outcome.
  start(1);
  seconds(1.5f);
  QavAi_::box(2);
  int endFrame = 0;
  while (!active("end") && endFrame < 300) {
    host.run(1);
    ++endFrame;
  }
  ASSERT_LT(endFrame, 300);

  start(1);
  seconds(1.5f);
  QavAi_::box(2);
  host.run(endFrame - 1);
  ASSERT_FALSE(active("end"));
  QavAi_::nextLv(nullptr, nullptr);
  seconds(3);
  EXPECT_EQ(_save::lv(), 2);
  EXPECT_FALSE(active("end")) << "the escape ended the new level";
  EXPECT_EQ(board->object().name(), "touch");
}

}  // namespace
}  // namespace uc
