// The level set-up against the tables the game's levels are known by.
#include "game/level_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/game_rand.h"

namespace uc::rules {
namespace {

// Rows from the top (y = h - 1) down to y = 0, each cell "camp/count".
std::string picture(const LevelSetup& s) {
  std::string out;
  for (int y = s.h - 1; y >= 0; --y) {
    for (int x = 0; x < s.w; ++x) {
      // A code holds the camp in its low 8 bits and the attack count from bit 9 up, so camp 1 hit
      // twice is 1 | 2 << 9 = 1025 and prints as "1/2".
      const int code = s.codes[static_cast<std::size_t>(x + y * s.w)];
      out += std::to_string(code & 255) + "/" + std::to_string(code >> 9);
      out += x + 1 < s.w ? " " : (y > 0 ? "; " : "");
    }
  }
  return out;
}

// Packs a position as LevelSetup does for undercover and magician, with y above the low 15 bits:
// cell(1, 2) is 65537. This is not the index into codes, which is x + y * w and gives 7 for the
// same cell on a 3 x 3 board.
int cell(int x, int y) { return x + y * 32768; }

TEST(LevelSetUp, KnownLevelsOnTheThreeByThreeBoard) {
  struct Case {
    int level, passes;
    const char* picture;
    // A bottomX of -1 means the case does not check it, while a magician of -1 is a real
    // expectation: the level has none.
    int undercover, magician, bottomX;
  };
  const Case cases[] = {
      {1, 1, "0/0 1/1 0/0; 1/2 0/1 0/0; 1/0 0/2 1/2", cell(1, 2), -1, 1},
      {2, 1, "1/0 0/0 1/2; 1/2 0/0 0/1; 0/2 1/2 0/0", cell(0, 2), cell(0, 1), 0},
      {1, 2, "0/0 1/4 0/0; 1/2 0/2 0/1; 1/0 0/3 1/4", cell(1, 2), -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + ", passes " + std::to_string(c.passes));
    // Each case needs a fresh order, because setUpLevel moves it on and a shared one would make a
    // case depend on those before it.
    LineOrder order = tableOrder();
    const LevelSetup s = setUpLevel(c.level, 3, c.passes, order);
    EXPECT_EQ(picture(s), c.picture);
    EXPECT_EQ(s.undercover, c.undercover);
    EXPECT_EQ(s.magician, c.magician);
    if (c.bottomX >= 0) {
      EXPECT_EQ(s.bottomX, c.bottomX);
    }
  }
}

TEST(LevelSetUp, FirstLevelLinesFromTheTableOrder) {
  LineOrder order = tableOrder();
  const LevelSetup s = setUpLevel(1, 3, 1, order);
  // Lines 15, 11, 3, 7, 8, 9, 2, none, 5 (1-based), then the bottom line on (1, 0).
  const std::vector<int> want = {14, kLineBottom, 2, 6, 7, 8, 1, kLineNone, 4};
  EXPECT_EQ(s.lines, want);
  // Pop-in: the undercover appears with the block before it.
  const std::vector<int> pop = {1, 2, 3, 4, 5, 6, 7, 7, 8};
  EXPECT_EQ(s.popIndex, pop);
}

TEST(LevelSetUp, SameLevelTwiceSameBoardButLinesMoveOn) {
  LineOrder order = tableOrder();
  const LevelSetup a = setUpLevel(7, 4, 2, order);
  // Passing the same order object again is the point: board, magician and generator state follow
  // from the arguments, while the lines continue from where the first call left the order.
  const LevelSetup b = setUpLevel(7, 4, 2, order);
  EXPECT_EQ(a.codes, b.codes);
  EXPECT_EQ(a.magician, b.magician);
  EXPECT_EQ(a.rngAfter, b.rngAfter);
  EXPECT_NE(a.lines, b.lines);
}

TEST(LevelSetUp, DefinedForEveryLevel) {
  // Zero, a negative level and values at the top of int, where adding even a small number to the
  // level would overflow.
  for (int level : {0, -5, 2147483644, 2147483645, 2147483647}) {
    LineOrder order = tableOrder();
    const LevelSetup s = setUpLevel(level, 3, 1, order);
    EXPECT_EQ(s.codes.size(), 9u);
    EXPECT_GE(s.rngAfter, 0);
    EXPECT_LT(s.rngAfter, 28761);
  }
}

// Level 2 on the 3 x 3 board: undercover (0, 2), magician (0, 1).
Play levelTwo(bool decided) { return {3, 3, 1, cell(0, 2), cell(0, 1), decided}; }

TEST(Tap, OutcomesAndTheDecidedLevel) {
  struct Case {
    int tapped;
    bool onBoard, decided;
    // When draws is set, want is not compared; the expected kind then comes from drawWrongTap
    // itself.
    TapKind want;
    bool draws;
  };
  const Case cases[] = {
      {cell(0, 2), true, false, TapKind::Found, false},
      {cell(0, 1), true, false, TapKind::Magician, false},
      {cell(0, 2), true, true, TapKind::Ignored, false},
      {cell(0, 1), true, true, TapKind::Ignored, false},
      {cell(1, 1), false, false, TapKind::Outside, false},  // an emptied cell
      {-1, false, true, TapKind::Outside, false},
      {cell(2, 0), true, false, TapKind::Excuse, true},  // a wrong tap: its draw
      {cell(2, 0), true, true, TapKind::Excuse, true},   // the escape leaves taps on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tapped) + (c.decided ? " decided" : ""));
    // Two generators start from the same state: tap() advances one, a direct drawWrongTap the
    // other. A wrong tap must leave both equal, and any other tap must leave rng at 5.
    std::int32_t rng = 5, wrong = 5;
    const TapOutcome o = tap(rng, levelTwo(c.decided), c.tapped, c.onBoard);
    const TapKind drawn = drawWrongTap(wrong, c.tapped, cell(0, 2), 3, 3).kind;
    EXPECT_EQ(o.kind, c.draws ? drawn : c.want);
    EXPECT_EQ(rng, c.draws ? wrong : 5);
    EXPECT_EQ(decides(o.kind), o.kind == TapKind::Found || o.kind == TapKind::Magician);
  }
  // The trace's names.
  EXPECT_EQ(tapName(TapKind::AdvertKing), "advert_king");
  EXPECT_EQ(tapName(TapKind::Ignored), "ignored");
}

TEST(Box, OutcomesFallBackNewSizeAndTheDecidedLevel) {
  const Play none = [] {
    Play p = levelTwo(false);
    p.magician = -1;
    return p;
  }();
  // Passing the outcome explicitly bypasses the draw, so each one can be checked without searching
  // for a generator state that yields it.
  for (int drawn = 0; drawn < kBoxOutcomes; ++drawn) {
    std::int32_t rng = 0;
    EXPECT_EQ(box(rng, levelTwo(false), drawn).kind, static_cast<Box>(drawn));
    // The chain fireball needs a magician; without one it is the "nothing" line.
    EXPECT_EQ(box(rng, none, drawn).kind, drawn == 5 ? Box::Nothing : static_cast<Box>(drawn));
    EXPECT_EQ(box(rng, levelTwo(true), drawn).kind, Box::None);
  }
  // The values just below and just above the valid range give None.
  for (const int drawn : {-1, kBoxOutcomes}) {
    std::int32_t rng = 0;
    EXPECT_EQ(box(rng, levelTwo(false), drawn).kind, Box::None);
  }
  EXPECT_TRUE(decides(Box::Escape));
  EXPECT_TRUE(decides(Box::ChainFireball));
  EXPECT_FALSE(decides(Box::NewSize));
  EXPECT_FALSE(decides(Box::MorePasses));

  // The new size: another one than the current, by one more draw.
  for (int size : {2, 3, 4}) {
    for (int second : {0, 1}) {
      std::int32_t start = 0;  // a state whose next draw of two is `second`
      // next() advances t, and start takes the new state after each draw that misses, so the loop
      // ends with start as the state just before the matching draw.
      for (std::int32_t t = 0; GameRand::next(t, 2) != second;) start = t;
      Play p = levelTwo(false);
      p.w = p.h = size;
      std::int32_t r = start;
      const BoxOutcome o = box(r, p, 3);
      // The sizes 2, 3 and 4 form a ring, and the draw moves one or two places along it: from 4, a
      // draw of 0 gives 3 % 3 + 2 = 2 and a draw of 1 gives 4 % 3 + 2 = 3. Neither can land on the
      // current size.
      EXPECT_EQ(o.size, (size + second - 1) % 3 + 2);
      EXPECT_NE(o.size, size);
      EXPECT_EQ(r, GameRand::step(start));
    }
  }
  Play passes = levelTwo(false);
  // Starting from 3 shows that the outcome adds one pass to the current number rather than setting
  // a fixed one.
  passes.passes = 3;
  std::int32_t rng = 0;
  EXPECT_EQ(box(rng, passes, 6).passes, 4);

  // Drawn: one step of the generator; a decided level draws nothing.
  std::int32_t drawnFrom = 1234, copy = 1234;
  EXPECT_EQ(box(drawnFrom, levelTwo(false)).drawn, GameRand::next(copy, kBoxOutcomes));
  std::int32_t decided = 1234;
  const BoxOutcome o = box(decided, levelTwo(true));
  EXPECT_EQ(o.drawn, -1);
  EXPECT_EQ(o.kind, Box::None);
  EXPECT_EQ(decided, 1234);
}

TEST(EndText, Thresholds) {
  struct Case {
    int wrong, cells;
    const char* start;
  };
  // The text depends on the board size as well as the wrong taps: 3 wrong of 9 cells gets the
  // second text, 3 of 4 the last.
  const Case cases[] = {{0, 9, "我实在太厉害了"}, {3, 9, "虽然冤枉了几个"}, {4, 9, "虽然我找到了"},
                        {8, 9, "我不但找到了"},   {1, 4, "虽然冤枉了几个"}, {2, 4, "虽然我找到了"},
                        {3, 4, "我不但找到了"}};
  // rfind with position 0 can match only at the very start, so a result of 0 means the text begins
  // with c.start.
  for (const Case& c : cases)
    EXPECT_EQ(std::string(endText(c.wrong, c.cells)).rfind(c.start, 0), 0u)
        << c.wrong << " of " << c.cells;
}

}  // namespace
}  // namespace uc::rules
