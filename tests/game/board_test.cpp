// The board in its scene: level start, taps through the pointer and their outcomes,
// the magician, the end texts and the end window.
#include <gtest/gtest.h>

#include <limits>

#include "board_fixture.h"
#include "engine/log.h"

namespace uc {
namespace {

// Compares the started board with its own LevelSetup, then lets 1.5 s pass before the checks on
// popped-in blocks. With waits of 0.1 s per block the ninth appears after 0.9 s, so all nine are
// at full size by then.
TEST_F(BoardTest, LevelOneShowsItsBoardLinesAndTheGameTip) {
  start(1);
  EXPECT_EQ(board->object().name(), "touch");
  // Camps and counts from the level table, on the blocks and their numbers.
  const rules::LevelSetup& s = board->setup();
  // The codes are packed with three per row while the board key v steps rows by m_mod1, so v is
  // split into x and y before indexing. A code keeps the camp in its low eight bits and the times
  // attacked from bit 9 up: 513 is camp 1 attacked once, which shows "1" and a red channel of 0.6.
  Setting::m_run([&](int v) {
    const int code = s.codes[static_cast<std::size_t>(Setting::m_x(v) + 3 * Setting::m_y(v))];
    EXPECT_EQ(board->map_int->_get(v), code);
    EXPECT_EQ(block(v)._int("num"), code);
    EXPECT_EQ(block(v)._node("num1")->texts.at(0)->text(), std::to_string(code >> 9));
    const Rgba c = block(v)._node("bg")->sprites.at(0)->color();
    EXPECT_FLOAT_EQ(c.r, (code & 255) == 0 ? 0.95f : 0.6f);
  });
  EXPECT_EQ(board->v_zada, cell(1, 2));
  EXPECT_EQ(board->v_zadaAtk, -1);
  // Lines 15, bottom line, 3, 7, 8, 9, 2, none, 5 in run order.
  EXPECT_EQ(block(cell(0, 0))._string("show"), Zada::kExcuseLines[14]);
  EXPECT_EQ(block(cell(1, 0))._string("show").rfind("冤枉啊，我什么也没做啊", 0), 0u);
  EXPECT_EQ(block(cell(2, 2))._string("show"), Zada::kExcuseLines[4]);
  seconds(1.5f);
  EXPECT_EQ(shown("show").rfind("游戏提示\n广告盲盒就是看广告", 0), 0u);
  EXPECT_TRUE(active("ad"));
  EXPECT_FALSE(active("leave"));
  // Every block has popped in at full size.
  Setting::m_run([&](int v) {
    EXPECT_TRUE(block(v).tran->object().activeSelf());
    EXPECT_FLOAT_EQ(block(v).tran->localScale().x, 1);
  });
  EXPECT_EQ(shown("level"), "第 1 关");
}

TEST_F(BoardTest, LevelFortyEightOpensWithTheLeaveNote) {
  start(48);
  seconds(2);
  EXPECT_EQ(
      shown("show"),
      "                   请假条\n尊敬的玩家：\n        您好！我是npc部门的广告盲盒，因为游戏出"
      "bug，需要请假个关卡\n      恳请领导批准，谢谢！ 负责人（签字）：玩家\n（其实是去其他游戏面"
      "试了）");
  // The reverse of level one, where "ad" is active and "leave" is not.
  EXPECT_FALSE(active("ad"));
  EXPECT_TRUE(active("leave"));
}

// start() has run one frame and the test runs eight more, so nine frames of 1/60 s give 0.15 s.
// That falls between the first block's wait of 0.1 s and the second's of 0.2 s; a changed step or
// frame count must stay inside that gap.
TEST_F(BoardTest, PopInIsOneTenthOfASecondApartInRunOrder) {
  start(1);
  // After 0.15 s only the first block (wait 0.1) has appeared.
  host.run(8);
  EXPECT_TRUE(block(cell(0, 0)).tran->object().activeSelf());
  EXPECT_FALSE(block(cell(1, 0)).tran->object().activeSelf());
}

TEST_F(BoardTest, FindingTheUndercoverEndsTheLevelAndLaterTapsAreIgnored) {
  start(1);
  seconds(1.5f);
  host.audio().clear();
  tapCell(board->v_zada);
  EXPECT_EQ(board->object().name(), "stop");
  EXPECT_TRUE(mark(board->v_zada, "zada"));
  EXPECT_FALSE(mark(board->v_zada, "num1"));
  ASSERT_FALSE(host.audio().played().empty());
  EXPECT_EQ(host.audio().played().back(), "sound\\win");
  // A tap that drew an outcome would move the generator on, so an unchanged state shows that the
  // board dropped the tap before drawing.
  const std::int32_t rng = qav::_randNum;
  tapCell(cell(0, 0));  // ignored: no mark, no draw
  EXPECT_EQ(block(cell(0, 0))._int("error"), 0);
  EXPECT_EQ(qav::_randNum, rng);
  seconds(1.3f);
  EXPECT_TRUE(active("end"));
  EXPECT_EQ(shown("endShow"), "我实在太厉害了，一下子就找出了卧底。");
}

// Taps `wrong` ordinary blocks (never the magician), then the undercover.
struct EndCase {
  // The undercover's cell is not ordinary, so `wrong` can be at most size * size - 1: 8 on a 3x3
  // board and 3 on a 2x2 board. `start` is only the opening of the expected end text.
  int size, level, wrong;
  const char* start;
};
class EndTextTest : public BoardTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndTextTest, ChosenFromTheWrongAccusations) {
  const EndCase c = GetParam();
  start(c.level, c.size);
  // v_zadaAtk is -1 when the level has no magician. Tapping one would stop the board and destroy
  // the other blocks, so the count of wrong accusations could not be reached.
  ASSERT_EQ(board->v_zadaAtk, -1) << "pick a level without a magician";
  seconds(2);
  int done = 0;
  // m_run cannot be left early, so once enough blocks are accused the remaining cells just return.
  Setting::m_run([&](int v) {
    if (done == c.wrong || v == board->v_zada) return;
    tapCell(v);
    tapCell(v);  // a second accusation of the same block counts once
    ++done;
  });
  ASSERT_EQ(done, c.wrong);
  tapCell(board->v_zada);
  seconds(1.3f);
  EXPECT_EQ(shown("endShow").rfind(c.start, 0), 0u) << shown("endShow");
}

// The cases sit on both sides of each change of text. On 3x3 it changes between 3 and 4 wrong
// blocks, on 2x2 between 1 and 2, and accusing every ordinary block (8 or 3) has a text of its
// own.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, EndTextTest,
    ::testing::Values(EndCase{3, 1, 0, "我实在太厉害了"}, EndCase{3, 1, 3, "虽然冤枉了几个"},
                      EndCase{3, 1, 4, "虽然我找到了"}, EndCase{3, 1, 8, "我不但找到了"},
                      EndCase{2, 1, 1, "虽然冤枉了几个"}, EndCase{2, 1, 2, "虽然我找到了"},
                      EndCase{2, 1, 3, "我不但找到了"}));

// Taps the same cell three times, each time after setting the generator to a state that
// wrongTapState found for the wanted kind. The state must be set directly before its tap, because
// any draw in between would change the outcome.
TEST_F(BoardTest, WrongTapOutcomes) {
  start(1);
  seconds(2);
  const int tapped = cell(0, 0);
  // An excuse: the block's own line, the error sound, the mark.
  qav::_randNum = wrongTapState(rules::TapKind::Excuse, tapped);
  host.audio().clear();
  tapCell(tapped);
  seconds(2);
  EXPECT_EQ(shown("show"), Zada::kExcuseLines[14]);
  ASSERT_FALSE(host.audio().played().empty());
  EXPECT_EQ(host.audio().played().back(), "sound\\error");
  EXPECT_TRUE(mark(tapped, "error"));
  EXPECT_FALSE(mark(tapped, "num1"));
  EXPECT_EQ(block(tapped)._int("error"), 1);

  // The advert king plays an advert and makes no sound.
  qav::_randNum = wrongTapState(rules::TapKind::AdvertKing, tapped);
  // Cleared so that the check for silence below covers this tap alone and not the error sound of
  // the excuse.
  host.audio().clear();
  const int shownBefore = ad->shown();
  tapCell(tapped);
  seconds(2);
  EXPECT_EQ(shown("show").rfind("我就是游戏里最大的反派广告大王", 0), 0u);
  EXPECT_EQ(ad->shown(), shownBefore + 1);
  EXPECT_TRUE(host.audio().played().empty());

  // Pointing: the accused block gets the hand and the answer line.
  std::int32_t s = wrongTapState(rules::TapKind::Pointing, tapped);
  // The prediction runs on a copy, which leaves s as the state handed to the board. The real tap
  // then starts from the same state and accuses the same cell.
  std::int32_t probe = s;
  const int accused = rules::drawWrongTap(probe, tapped, board->v_zada, 3, 3).accused;
  qav::_randNum = s;
  tapCell(tapped);
  seconds(2);
  EXPECT_EQ(shown("show").rfind("大..人..,我真不是卧底", 0), 0u);
  EXPECT_TRUE(mark(accused, "hand"));
  EXPECT_EQ(block(accused)._string("show").rfind("不是我，他在诬告我", 0), 0u);
  EXPECT_EQ(board->object().name(), "touch");
}

// Searches for a state in which a tap on (2, 0) both points and names the undercover, then checks
// that the hand appears on the undercover although it was not tapped. If no state fits, stateWhere
// records a failure.
TEST_F(BoardTest, PointingAtTheTappedCellAccusesTheUndercover) {
  start(1);
  const int tapped = cell(2, 0);
  const std::int32_t s = stateWhere([&](std::int32_t st) {
    const rules::TapOutcome o = rules::drawWrongTap(st, tapped, board->v_zada, 3, 3);
    return o.kind == rules::TapKind::Pointing && o.accused == board->v_zada;
  });
  qav::_randNum = s;
  tapCell(tapped);
  EXPECT_TRUE(mark(board->v_zada, "hand"));
}

TEST_F(BoardTest, TheMagicianDestroysEveryOtherBlock) {
  start(2);
  ASSERT_EQ(board->v_zadaAtk, cell(0, 1));
  seconds(1.5f);
  tapCell(board->v_zadaAtk);
  EXPECT_EQ(board->object().name(), "stop");
  EXPECT_TRUE(mark(cell(0, 1), "magician"));
  seconds(0.5f + 0.3f * 7 + 0.4f + 0.1f);
  EXPECT_FALSE(active("end"));
  seconds(0.4f);
  Setting::m_run([&](int v) {
    // The magician's own block stays in the map, while the destroyed ones leave null entries.
    if (v == cell(0, 1))
      EXPECT_NE(board->map->_get(v), nullptr);
    else
      EXPECT_EQ(board->map->_get(v), nullptr);
  });
  EXPECT_TRUE(active("end"));
  EXPECT_EQ(shown("endShow").rfind("该死的魔法师", 0), 0u);
}

TEST_F(BoardTest, OutsideTheGridNothingHappens) {
  start(1);
  const std::int32_t rng = qav::_randNum;
  tapAt({100, 100, 0});
  EXPECT_EQ(qav::_randNum, rng);
  EXPECT_EQ(board->object().name(), "touch");
}

}  // namespace
}  // namespace uc
