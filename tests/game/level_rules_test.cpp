// The level set-up against the tables the game's levels are known by.
#include "game/level_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace uc::rules {
namespace {

// Rows from the top (y = h - 1) down to y = 0, each cell "camp/count".
std::string picture(const LevelSetup& s) {
  std::string out;
  for (int y = s.h - 1; y >= 0; --y) {
    for (int x = 0; x < s.w; ++x) {
      const int code = s.codes[static_cast<std::size_t>(x + y * s.w)];
      out += std::to_string(code & 255) + "/" + std::to_string(code >> 9);
      out += x + 1 < s.w ? " " : (y > 0 ? "; " : "");
    }
  }
  return out;
}

int cell(int x, int y) { return x + y * 32768; }

TEST(LevelSetUp, KnownLevelsOnTheThreeByThreeBoard) {
  struct Case {
    int level, passes;
    const char* picture;
    int undercover, magician, bottomX;
  };
  const Case cases[] = {
      {1, 1, "0/0 1/1 0/0; 1/2 0/1 0/0; 1/0 0/2 1/2", cell(1, 2), -1, 1},
      {2, 1, "1/0 0/0 1/2; 1/2 0/0 0/1; 0/2 1/2 0/0", cell(0, 2), cell(0, 1), 0},
      {1, 2, "0/0 1/4 0/0; 1/2 0/2 0/1; 1/0 0/3 1/4", cell(1, 2), -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + ", passes " + std::to_string(c.passes));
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
  const LevelSetup b = setUpLevel(7, 4, 2, order);
  EXPECT_EQ(a.codes, b.codes);
  EXPECT_EQ(a.magician, b.magician);
  EXPECT_EQ(a.rngAfter, b.rngAfter);
  EXPECT_NE(a.lines, b.lines);
}

TEST(LevelSetUp, DefinedForEveryLevel) {
  for (int level : {0, -5, 2147483644, 2147483645, 2147483647}) {
    LineOrder order = tableOrder();
    const LevelSetup s = setUpLevel(level, 3, 1, order);
    EXPECT_EQ(s.codes.size(), 9u);
    EXPECT_GE(s.rngAfter, 0);
    EXPECT_LT(s.rngAfter, 28761);
  }
}

TEST(EndText, Thresholds) {
  struct Case {
    int wrong, cells;
    const char* start;
  };
  const Case cases[] = {{0, 9, "我实在太厉害了"}, {3, 9, "虽然冤枉了几个"}, {4, 9, "虽然我找到了"},
                        {8, 9, "我不但找到了"},   {1, 4, "虽然冤枉了几个"}, {2, 4, "虽然我找到了"},
                        {3, 4, "我不但找到了"}};
  for (const Case& c : cases)
    EXPECT_EQ(std::string(endText(c.wrong, c.cells)).rfind(c.start, 0), 0u)
        << c.wrong << " of " << c.cells;
}

}  // namespace
}  // namespace uc::rules
