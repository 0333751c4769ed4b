// Levels that start while the previous level's sequences still run, outcomes in a row,
// damaged saved levels, scene reloads and a long random session.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>

#include "board_fixture.h"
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

// A sequence still running when a mystery-box outcome restarts the level.
enum class Running { Found, Escape, Magician, Chain };
struct Overlap {
  const char* what;
  Running running;
  int level;
  float after;  // seconds from its start to the restart
  int restart;  // mystery-box outcome that restarts the level (3 or 6)
};
class LevelRestartTest : public BoardTest, public ::testing::WithParamInterface<Overlap> {};

TEST_P(LevelRestartTest, CancelsWhatThePreviousLevelStillRuns) {
  const Overlap& c = GetParam();
  start(c.level);
  seconds(1.5f);
  switch (c.running) {
    case Running::Found: tapCell(board->v_zada); break;
    case Running::Escape: QavAi_::box(2); break;
    case Running::Magician: tapCell(board->v_zadaAtk); break;
    case Running::Chain: QavAi_::box(5); break;
  }
  seconds(c.after);
  QavAi_::box(c.restart);
  seconds(8);
  expectCleanLevel(*this, *board);
}

INSTANTIATE_TEST_SUITE_P(Sequences, LevelRestartTest,
                         ::testing::Values(Overlap{"found", Running::Found, 1, 0.2f, 6},
                                           Overlap{"escape", Running::Escape, 1, 0.3f, 6},
                                           Overlap{"magician", Running::Magician, 2, 1.0f, 3},
                                           Overlap{"chain", Running::Chain, 2, 1.0f, 6}),
                         [](const ::testing::TestParamInfo<Overlap>& p) {
                           return std::string(p.param.what);
                         });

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
