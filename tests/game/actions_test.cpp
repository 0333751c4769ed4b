// The game's button actions on the board's scene: next level through the end
// window's button, the advert check, every mystery-box outcome, the tutorial pages.
#include <gtest/gtest.h>

#include <limits>

#include "board_fixture.h"
#include "engine/log.h"
#include "game/game_save.h"
#include "scene/qav_ai.h"

namespace uc {
namespace {

// Finds the undercover, waits for the end window and presses its button.
void playLevelThroughButtons(BoardTest& t, Zada*& board, HeadlessHost& host,
                             const std::function<void(Vec3)>& tap) {
  tap(board->map->GetPos_(board->v_zada));
  host.run(70);
  ASSERT_TRUE(qav::_node("end").gameObjects.at(0)->activeSelf());
  UiObject* next = qav::_node("end").gameObjects.at(0)->findChild("next_btn+nextLv");
  ASSERT_NE(next, nullptr);
  tap(next->rect().position());
  (void)t;
}

TEST_F(BoardTest, AHundredLevelsInARowThroughTheButtons) {
  start(1);
  UiObject* end = qav::_node("end").gameObjects.at(0);
  for (int lv = 1; lv <= 100; ++lv) {
    SCOPED_TRACE("level " + std::to_string(lv));
    ASSERT_EQ(_save::lv(), lv);
    playLevelThroughButtons(*this, board, host, [this](Vec3 p) { tapAt(p); });
    host.run(20);  // the pop closes, the next level starts
    ASSERT_FALSE(end->activeSelf()) << "the end window stays open";
    ASSERT_EQ(board->object().name(), "touch");
    ASSERT_EQ(shown("level"), "第 " + std::to_string(lv + 1) + " 关");
  }
}

TEST_F(BoardTest, NextLevelTwiceInOneFrameAdvancesTwice) {
  start(5);
  QavAi_::nextLv(nullptr, nullptr);
  QavAi_::nextLv(nullptr, nullptr);
  host.run(3);
  EXPECT_EQ(_save::lv(), 7);
  EXPECT_EQ(board->setup().level, 7);
}

TEST_F(BoardTest, NextLevelOnTheLargestLevelStaysThere) {
  start(std::numeric_limits<int>::max());
  LogCapture log;
  QavAi_::nextLv(nullptr, nullptr);
  host.run(3);
  EXPECT_EQ(_save::lv(), std::numeric_limits<int>::max());
  EXPECT_TRUE(log.contains("已经是最后一关"));
  EXPECT_EQ(board->object().name(), "touch");
}

TEST_F(BoardTest, NoAdvertReadyTellsThePlayerAndAsksForOne) {
  start(1);
  vendor::RewardAdAnswers none;
  none.ready = false;
  ad->setAnswers(none);
  const int loads = ad->loads();
  host.run(100);
  tapKey("ad");
  seconds(2);
  EXPECT_EQ(shown("show").rfind("广告去上厕所了", 0), 0u);
  EXPECT_EQ(ad->loads(), loads + 1);
  EXPECT_EQ(ad->shown(), 0);
}

TEST_F(BoardTest, ADecidedLevelsBoxShowsNoAdvert) {
  // Between the found tap and the end window the box is still in reach: the player must
  // not sit through an advert that can no longer give anything.
  start(1);
  host.run(100);
  tapCell(board->v_zada);
  const int shownBefore = ad->shown();
  tapKey("ad");
  ad->flush();
  host.run(4);
  EXPECT_EQ(ad->shown(), shownBefore);
  EXPECT_EQ(shown("show").find("广告去上厕所了"), std::string::npos);
}

TEST_F(BoardTest, TheMysteryBoxOpensAfterTheAdvertsReward) {
  start(1);
  host.run(100);
  qav::_randNum = boxState(4);
  tapKey("ad");
  ad->flush();
  host.run(4);
  EXPECT_EQ(ad->shown(), 1);
  EXPECT_TRUE(mark(board->v_zada, "hand"));
  EXPECT_EQ(board->endStr, "虽然花了一个广告，但能直接找到卧底，不算亏");
}

TEST_F(BoardTest, BoxLinesWithTheGroupNumber) {
  start(1);
  for (int r : {0, 1, 5}) {  // 5 falls back to 1 without a magician
    QavAi_::box(r);
    seconds(3);
    const std::string want = std::string(r == 0 ? "脑子不够用" : "什么也没发生");
    EXPECT_EQ(shown("show").rfind(want, 0), 0u) << r;
    EXPECT_TRUE(shown("show").ends_with("qq群是:10001")) << r;
  }
}

TEST_F(BoardTest, EscapeEndsTheLevelWithItsTextWhileTapsGoOn) {
  start(1);
  seconds(1.5f);
  const Vec3 before = block(board->v_zada).tran->localPosition();
  QavAi_::box(2);
  EXPECT_TRUE(mark(board->v_zada, "zada"));
  EXPECT_TRUE(mark(board->v_zada, "zada1"));
  EXPECT_EQ(board->object().name(), "touch");
  seconds(0.6f);
  EXPECT_NEAR(block(board->v_zada).tran->localPosition().x, before.x + 800, 1);
  seconds(0.8f);
  EXPECT_TRUE(active("end"));
  EXPECT_EQ(shown("endShow"), "可恶，找了这么久，居然让他逃跑了");
  // The escaped undercover's cell keeps its deleted block; the end window takes the tap.
  tapCell(board->v_zada);
  seconds(1.5f);
  EXPECT_EQ(board->object().name(), "touch");
  EXPECT_EQ(shown("endShow"), "可恶，找了这么久，居然让他逃跑了");
}

TEST_F(BoardTest, NewGridSizeFromEverySize) {
  for (int size : {2, 3, 4}) {
    for (int draw : {0, 1}) {
      SCOPED_TRACE("size " + std::to_string(size) + " draw " + std::to_string(draw));
      start(3, size);
      const int want = (size + draw - 1) % 3 + 2;
      qav::_randNum = stateWhere([draw](std::int32_t s) { return GameRand::next(s, 2) == draw; });
      QavAi_::box(3);
      EXPECT_EQ(Setting::m_w, want);
      EXPECT_EQ(Setting::m_h, want);
      EXPECT_FLOAT_EQ(qav::_pool("pool")->transform->localScale().x,
                      3.0f / static_cast<float>(want));
      EXPECT_EQ(board->setup().w, want);
      EXPECT_EQ(board->setup().level, 3);
      int blocks = 0;
      Setting::m_run([&](int v) { blocks += board->map->_get(v) != nullptr; });
      EXPECT_EQ(blocks, want * want);
      // A tap lands on the cell under the finger on the scaled board.
      seconds(2);
      tapCell(board->v_zada);
      EXPECT_EQ(board->object().name(), "stop");
    }
  }
}

TEST_F(BoardTest, MoreAttackPassesTwiceRestartTheLevel) {
  start(1);
  QavAi_::box(6);
  QavAi_::box(6);
  EXPECT_EQ(board->atkNum, 3);
  EXPECT_EQ(board->setup().passes, 3);
  EXPECT_EQ(board->setup().level, 1);
  seconds(1);
  EXPECT_EQ(shown("show"), "世界突然加速了，现在它们会随机攻击3次了");
}

TEST_F(BoardTest, TheHintEndsTheLevelWithItsTextWhateverTheAccusations) {
  start(1);
  seconds(2);
  QavAi_::box(4);
  tapCell(cell(0, 0));
  tapCell(cell(2, 0));
  tapCell(board->v_zada);
  seconds(1.3f);
  EXPECT_EQ(shown("endShow"), "虽然花了一个广告，但能直接找到卧底，不算亏");
}

TEST_F(BoardTest, ChainFireballHitsOnlyTheUndercover) {
  start(2);  // the magician is (0, 1)
  seconds(1.5f);
  const int undercover = board->v_zada;
  QavAi_::box(5);
  EXPECT_EQ(board->object().name(), "stop");
  EXPECT_TRUE(mark(board->v_zadaAtk, "magician"));
  seconds(0.5f + 3.2f);
  EXPECT_FALSE(block(undercover).isPoolAlive);
  EXPECT_FALSE(active("end"));
  Setting::m_run([&](int v) {
    if (v != undercover) {
      EXPECT_TRUE(block(v).isPoolAlive);
    }
  });
  seconds(2.5f);
  EXPECT_TRUE(active("end"));
  EXPECT_EQ(shown("endShow").rfind("还好，我没有得罪他", 0), 0u);
  // The undercover's block is taken from the pool again at the next level.
  QavAi_::nextLv(nullptr, nullptr);
  host.run(3);
  Setting::m_run([&](int v) { EXPECT_TRUE(block(v).isPoolAlive); });
}

TEST_F(BoardTest, TutorialPagesWrapBothWays) {
  start(1);
  UiRect& strip = *qav::_node("teachShow").transforms.at(0);
  const auto page = [&](auto action) {
    action(nullptr, nullptr);
    host.run(12);
    return strip.localPosition().x;
  };
  EXPECT_FLOAT_EQ(page(QavAi_::teach1), -800);
  EXPECT_FLOAT_EQ(page(QavAi_::teach1), -1600);
  EXPECT_FLOAT_EQ(page(QavAi_::teach1), 0);
  EXPECT_FLOAT_EQ(page(QavAi_::teach0), -1600);
}

}  // namespace
}  // namespace uc
