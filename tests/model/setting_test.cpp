// Grid geometry, packed indexes, number codes and the scratch-list contract.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "model/setting.h"
#include "support.h"

namespace uc {
namespace {

using test::Geometry;
using test::list;

TEST(Setting, DerivedConstants) {
  EXPECT_EQ(Setting::k_n_num_bit, 9);
  EXPECT_EQ(Setting::m_mod1, 32768);
  EXPECT_EQ(Setting::m_mod, 32767);
}

TEST(Setting, RunOrderAndCentres) {
  Geometry g(3, 3);
  // Cells run row by row from the bottom, each index being x + y * 32768. The middle of the top
  // row is 1 + 2 * 32768 = 65537.
  EXPECT_EQ(Setting::k_m_runArr,
            (std::vector<int>{0, 1, 2, 32768, 32769, 32770, 65536, 65537, 65538}));
  std::vector<int> seen;
  Setting::m_run([&](int v) { seen.push_back(v); });
  EXPECT_EQ(seen, Setting::k_m_runArr);
  EXPECT_EQ(Setting::k_m_max, 3 << 15);
  // One extra cell on every side: (3 + 2) * (3 + 2) = 25. For a 4 x 4 board this gives 36.
  EXPECT_EQ(Setting::k_m_arr_len, 25);
  EXPECT_EQ(Setting::m_posmap[0][0], Vec3(-200, -200, 0));
  EXPECT_EQ(Setting::m_posmap[2][1], Vec3(200, 0, 0));
}

TEST(Setting, CentresOfOtherSizes) {
  struct Case {
    int n;
    std::vector<float> xs;
  };
  // With an even count no cell lies on the centre line. The centre of cell i is (i - (n - 1) / 2)
  // * 200, so four cells start at -1.5 * 200 = -300.
  for (const Case& c : {Case{2, {-100, 100}}, Case{4, {-300, -100, 100, 300}}}) {
    Geometry g(c.n, c.n);
    for (int i = 0; i < c.n; ++i) {
      EXPECT_EQ(Setting::m_posmap[static_cast<std::size_t>(i)][0].x,
                c.xs[static_cast<std::size_t>(i)]);
      EXPECT_EQ(Setting::m_posmap[0][static_cast<std::size_t>(i)].y,
                c.xs[static_cast<std::size_t>(i)]);
    }
  }
}

TEST(Setting, ResizeKeepsTheFirstScratchArrays) {
  Geometry g(4, 4);
  EXPECT_EQ(Setting::k_m_arr_len, 36);
  // The arrays keep the 25 entries of the first 3 x 3 set-up while k_m_arr_len follows the new
  // size, so views handed out earlier keep pointing to the same storage.
  EXPECT_EQ(Setting::k_m_arrs[1].size(), 25u);
  EXPECT_EQ(Setting::m_arr.data(), Setting::k_m_arrs[0].data());
}

TEST(Setting, ValidityAndParts) {
  Geometry g(3, 3);
  EXPECT_FALSE(Setting::m_in(-1));
  EXPECT_FALSE(Setting::m_in(Setting::k_m_max));
  // 3 is well below k_m_max, so a range check alone would let it through. The x part has to be
  // compared with the width as well.
  EXPECT_FALSE(Setting::m_in(3));          // x = m_w
  EXPECT_FALSE(Setting::m_in(32768 + 3));  // x = m_w in row 1
  EXPECT_TRUE(Setting::m_in(0));
  EXPECT_TRUE(Setting::m_in(65538));
  EXPECT_TRUE(Setting::m_in(2, 2));
  EXPECT_FALSE(Setting::m_in(3, 0));
  EXPECT_FALSE(Setting::m_in(0, -1));
  // -1 has all bits set, so masking gives x = 32767, and the arithmetic shift keeps y at -1.
  // Neither names a cell on the board.
  EXPECT_EQ(Setting::m_x(-1), 32767);
  EXPECT_EQ(Setting::m_y(-1), -1);
  EXPECT_EQ(Setting::m_x(65537), 1);
  EXPECT_EQ(Setting::m_y(65537), 2);
}

TEST(Setting, NeighbourOrder) {
  Geometry g(3, 3);
  struct Case {
    int v;
    std::vector<int> want;
  };
  const Case cases[] = {
      {0, {1, 32768}},                    // bottom left: right, up
      {2, {1, 32770}},                    // bottom right: left, up
      {65536, {65537, 32768}},            // top left: right, down
      {65538, {65537, 32770}},            // top right: left, down
      {32769, {32770, 32768, 1, 65537}},  // centre: right, left, down, up
      {32768, {32769, 0, 65536}},         // left edge
  };
  for (const Case& c : cases) {
    // Each call fills the shared list again, so it has to be read before the next one. The order
    // is right, left, down, up, with neighbours off the board left out.
    const int n = Setting::m_on(c.v);
    EXPECT_EQ(list(n), c.want) << c.v;
  }
  EXPECT_EQ(Setting::tmp_vsId, 0);
}

TEST(Setting, NeighboursOfAnInvalidCellLeaveTheLastList) {
  Geometry g(3, 3);
  Setting::m_on(32769);
  // This copies the view, not the numbers. An equal data pointer shows that m_arr was not moved,
  // and the contents are compared separately below.
  const auto before = Setting::m_arr;
  for (int v : {-1, 3, Setting::k_m_max, 32767}) {
    EXPECT_EQ(Setting::m_on(v), 0);
    EXPECT_EQ(Setting::m_arr.data(), before.data());
    EXPECT_EQ(list(4), (std::vector<int>{32770, 32768, 1, 65537}));
  }
}

TEST(Setting, NestedCallsUseDeeperArrays) {
  Geometry g(3, 3);
  std::span<int> inner;
  {
    ScratchList outer;
    ASSERT_TRUE(outer.ok());
    outer.push(7);
    EXPECT_EQ(Setting::m_on(0), 2);
    // Taken before finish(), which points m_arr at the outer list's own array. The open outer list
    // uses array 1, so the nested call had to fill array 2 and left the 7 alone.
    inner = Setting::m_arr;
    EXPECT_EQ(outer.finish(), 1);
  }
  EXPECT_EQ(inner.data(), Setting::k_m_arrs[2].data());
  EXPECT_EQ(Setting::m_arr.data(), Setting::k_m_arrs[1].data());
  EXPECT_EQ(Setting::m_arr[0], 7);
}

TEST(Setting, NestingBeyondTheArraysYieldsNothing) {
  Geometry g(3, 3);
  LogCapture log;
  ScratchList a, b, c, d;
  // Four open lists are the deepest nesting that still works.
  ASSERT_TRUE(d.ok());
  Setting::m_on(32769);
  const auto before = Setting::m_arr;
  EXPECT_EQ(Setting::m_on(32769), 0);  // would need a fifth scratch list
  EXPECT_EQ(Setting::m_arr.data(), before.data());
  EXPECT_TRUE(log.contains(LogLevel::Error, "nested"));
}

TEST(Setting, ListsLongerThanTheArraysAreCut) {
  Geometry g(3, 3);
  LogCapture log;
  {
    ScratchList l;
    // Thirty values go into an array of 25. The first 25 are kept and the rest are counted for the
    // warning.
    for (int i = 0; i < 30; ++i) l.push(i);
    EXPECT_EQ(l.finish(), 25);
    // A length from outside is brought into the range 0 to 25 before it is used on the array.
    EXPECT_EQ(l.clampLen(40), 25);
    EXPECT_EQ(l.clampLen(-1), 0);
  }
  EXPECT_TRUE(log.contains(LogLevel::Warning, "5 cells dropped"));
  EXPECT_EQ(Setting::tmp_vsId, 0);
}

TEST(Setting, OversizedBoardIsClampedToWhatAnIndexCanName) {
  LogCapture log;
  {
    // 70000 rows of 32768 would need an index above 2,147,483,647, more than a 32-bit int holds,
    // so the height is cut to kMaxH.
    Geometry g(2, 70000, 1, 1);
    EXPECT_EQ(Setting::m_h, Setting::kMaxH);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "board size"));
  }
  // The right neighbour of the last column stays off the grid, never wrapping round.
  Geometry g(40000, 2, 1, 1);
  // Read after the clamp. If the last column were 32767, its right neighbour would be 32768, which
  // is x = 0 of row 1, so the width has to stop short of that.
  const int last = Setting::m_w - 1;
  EXPECT_EQ(list(Setting::m_on(last)), (std::vector<int>{last - 1, last + 32768}));
  EXPECT_FALSE(Setting::m_in(last + 1));
}

TEST(Setting, NumberCodes) {
  // Three fields in one number: 3 in the low eight bits, the 256 bit, and 2 from bit 9 up,
  // together 1283.
  const int code = 3 + 256 + (2 << 9);
  struct Case {
    int type, num;
    bool want;
  };
  // A type below 256 is compared with the low eight bits, 256 alone asks for that bit, and 256
  // plus an id asks for both. Above that the whole numbers must be equal. -1 as a type matches
  // nothing, yet 255 matches the code -1, whose low bits are all set.
  const Case cases[] = {
      {3, code, true},       {4, code, false},       {256, code, true}, {256, 3, false},
      {256 + 3, code, true}, {256 + 4, code, false}, {600, 600, true},  {600, 601, false},
      {-1, -1, false},       {0, 512, true},         {255, -1, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Setting::n_is(c.type, c.num), c.want) << c.type << " " << c.num;
  EXPECT_EQ(Setting::n_num(Setting::n_add(5, 2)), 2);
  EXPECT_EQ(Setting::n_id(Setting::n_add(5, 2)), 5);
  // 261 - 3 * 512 = -1275. Shifting right by nine rounds down to -3, and the low nine bits are
  // still 261, so the id 5 and the 256 bit survive a negative number.
  EXPECT_EQ(Setting::n_num(Setting::n_sub(5 + 256, 3)), -3);
  EXPECT_EQ(Setting::n_id(Setting::n_sub(5 + 256, 3)), 5);
  EXPECT_TRUE(Setting::n_is(256, Setting::n_sub(5 + 256, 3)));
  EXPECT_EQ(Setting::n_num(-1), -1);
}

TEST(Setting, NumberCodeOverLists) {
  // An empty list counts as a match, since no entry fails.
  EXPECT_TRUE(Setting::n_is(7, std::span<const int>{}));
  EXPECT_TRUE(Setting::n_is(1, {1, 257, 1 + 512}));
  // One entry with another id is enough to fail, even with matches on both sides of it.
  EXPECT_FALSE(Setting::n_is(1, {1, 2, 1}));
}

}  // namespace
}  // namespace uc
