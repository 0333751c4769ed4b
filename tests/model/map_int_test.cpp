// The integer grid: reads and writes at the edges, the shuffle, and the search
// family with its in-place filter.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "frame/game_rand.h"
#include "model/map_int.h"
#include "support.h"

namespace uc {
namespace {

using test::Geometry;
using test::list;

TEST(MapInt, ReadsOutsideTheGridReturnTheSentinel) {
  Geometry g(3, 3);
  MapInt m;
  // A code holds the id below 256, the flag 256 itself, and a signed count from bit 9 up. Here it
  // is id 7 with the flag set and a count of 0.
  m._set(7 + 256, 32769);
  for (int v : {-1, 3, Setting::k_m_max, 32767}) {
    EXPECT_EQ(m._get(v), Setting::not_int) << v;
    EXPECT_EQ(m._id(v), Setting::not_int) << v;
    EXPECT_EQ(m._num(v), Setting::not_int) << v;
    EXPECT_FALSE(m._is(0, v)) << v;
  }
  EXPECT_EQ(m._get(-1, 0), Setting::not_int);
  EXPECT_EQ(m._get(1, 1), 7 + 256);
  EXPECT_TRUE(m._is(256, {32769}));
  // A list matches only if each of its cells does, so -1, outside the grid, fails it although cell
  // 0 matches. An empty list has nothing to fail.
  EXPECT_FALSE(m._is(0, {0, -1}));
  EXPECT_TRUE(m._is(99, std::span<const int>{}));
}

TEST(MapInt, WritesKeepIdAndFlagAndRefuseCellsOutside) {
  Geometry g(3, 3);
  MapInt m;
  m._set(5 + 256, 0);
  m._add(2, 0);
  EXPECT_EQ(m._get(0), 5 + 256 + 1024);
  EXPECT_EQ(m._num(0), 2);
  EXPECT_EQ(m._id(0), 5);
  EXPECT_TRUE(m._is(256, 0));
  m._set(9, {1, 2, 32768});
  EXPECT_EQ(m._get(1), 9);
  EXPECT_EQ(m._get(2), 9);
  EXPECT_EQ(m._get(32768), 9);
  std::vector<int> cells{1, 2};
  m._add(-1, cells);
  // The code is now 9 - 512 = -503, which still holds id 9 in its low bits; the count is read with
  // its sign.
  EXPECT_EQ(m._num(1), -1);
  m._set(1, 3);  // x = m_w: refused, nothing past the grid is written
  m._add(1, -5);
  m._fill(4);
  for (int v : Setting::k_m_runArr) EXPECT_EQ(m._get(v), 4);
}

TEST(MapInt, ShuffleMovesEveryCode) {
  for (int n : {2, 3, 4}) {
    Geometry g(n, n);
    MapInt m;
    // Each cell's code is its place in run order, so after the shuffle a code tells where it came
    // from.
    for (std::size_t i = 0; i < Setting::k_m_runArr.size(); ++i)
      m._set(static_cast<int>(i), Setting::k_m_runArr[i]);
    GameRand::shared = 11;
    m._rand();
    for (std::size_t i = 0; i < Setting::k_m_runArr.size(); ++i)
      EXPECT_NE(m._get(Setting::k_m_runArr[i]), static_cast<int>(i)) << n << " " << i;
    // One cycle: following where each code came from returns to cell 0 after n * n steps.
    auto from = [&](std::size_t i) {
      return static_cast<std::size_t>(m._get(Setting::k_m_runArr[i]));
    };
    // Two pairs swapped on the 2 x 2 board would also move every code, but lead back to cell 0
    // after 2 steps instead of 4. The limit of 100 ends the loop should it never return to 0.
    std::size_t steps = 1;
    for (std::size_t i = from(0); i != 0 && steps < 100; i = from(i)) ++steps;
    EXPECT_EQ(steps, Setting::k_m_runArr.size()) << n;
  }
}

TEST(MapInt, ShuffleFollowsTheDrawExactly) {
  Geometry g(2, 2);
  MapInt m;
  // In run order the codes start as 10, 11, 12, 13. The three swaps listed below turn them into
  // 10, 13, 12, 11, then 12, 13, 10, 11, then 13, 12, 10, 11. Each swap partner lies strictly
  // below the entry being placed, which is why no code can stay where it was.
  m._set(10, 0);
  m._set(11, 1);
  m._set(12, 32768);
  m._set(13, 32769);
  GameRand::shared = 0;  // draw(21541) = 4898; a: 20593, 9218, 12130; j: 20593%3=1, 9218%2=0, 0
  m._rand();
  EXPECT_EQ(GameRand::shared, 6541);
  // swaps (run[3], run[1]), (run[2], run[0]), (run[1], run[0])
  EXPECT_EQ(m._get(0), 13);
  EXPECT_EQ(m._get(1), 12);
  EXPECT_EQ(m._get(32768), 10);
  EXPECT_EQ(m._get(32769), 11);
}

TEST(MapInt, SwapEdges) {
  Geometry g(3, 3);
  MapInt m;
  m._set(1, 0);
  m._set(2, 1);
  m._swap(0, 0);
  m._swap(0, 3);  // refused
  EXPECT_EQ(m._get(0), 1);
  m._swap(0, 1);
  EXPECT_EQ(m._get(0), 2);
  EXPECT_EQ(m._get(1), 1);
}

TEST(MapInt, SelectionByTypeNumber) {
  Geometry g(3, 3);
  MapInt m;
  m._set(2 + 256, 32770);
  m._set(2, 1);
  m._set(1 + 256, 65536);
  // 256 asks for the flag and ignores the id, while 2 asks for the id and ignores the flag, so the
  // code 2 + 256 at 32770 answers both.
  EXPECT_EQ(list(m.find(256)), (std::vector<int>{32770, 65536}));
  EXPECT_EQ(list(m.find(2)), (std::vector<int>{1, 32770}));
  EXPECT_EQ(list(m.find(2, {32770, 1, 0, -1})), (std::vector<int>{32770, 1}));
  EXPECT_EQ(Setting::tmp_vsId, 0);
}

TEST(MapInt, NeighbourFilterByTypeInPlace) {
  Geometry g(3, 3);
  MapInt m;
  // Centre's neighbours: 32770, 32768, 1, 65537. Mark the first and the third as id 1.
  m._set(1, 32770);
  m._set(1, 1);
  const auto depthArray = Setting::k_m_arrs[1].data();
  int n = Setting::m_on(32769);
  n = m.find(1, n);
  // From the end: 65537 fails -> n = 3; 1 stays; 32768 fails -> replaced by entry 2 (1).
  EXPECT_EQ(list(n), (std::vector<int>{32770, 1}));
  EXPECT_EQ(Setting::m_arr.data(), depthArray);
  EXPECT_EQ(m.find(1, 0), 0);
}

TEST(MapInt, PredicateSelectionAndItsReordering) {
  Geometry g(3, 3);
  MapInt m;
  // The codes are the run positions 0 to 8, so a test on a code picks by position: 4 is the
  // centre, 32769.
  for (int i = 0; i < 9; ++i) m._set(i, Setting::k_m_runArr[static_cast<std::size_t>(i)]);
  // Each list is copied out at once: they all share the depth-1 scratch array.
  struct Case {
    const char* what;
    std::vector<int> got, want;
  };
  auto even = [](int code, int) { return code % 2 == 0; };
  auto notTwo = [](int code, int) { return code != 2; };
  auto firstRow = [](int v) { return Setting::m_y(v) == 0; };
  std::vector<int> given{0, 1, 2};
  const Case cases[] = {
      {"one predicate, run order", list(m.find(even)), {0, 2, 32769, 65536, 65538}},
      // The second filters from the end: 65538, 65536 and 32769 stay; 2 fails and
      // 65538 moves into its slot.
      {"two predicates", list(m.find(even, notTwo)), {0, 65538, 32769, 65536}},
      {"cell predicate", list(m.find(firstRow)), {0, 1, 2}},
      {"given cells, last first", list(m.find(given, [](int) { return true; })), {2, 1, 0}},
      {"given cells with codes", list(m.find(given, even)), {2, 0}},
      {"no predicates", list(m.find()), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(MapInt, LenFormsFilterThePreviousList) {
  Geometry g(3, 3);
  MapInt m;
  int calls = 0;
  auto count = [&](int) {
    ++calls;
    return true;
  };
  Setting::m_on(32769);
  // A length of 0 must call nothing, although the scratch array still holds the four neighbours
  // m_on just wrote.
  EXPECT_EQ(m.find(0, count), 0);
  EXPECT_EQ(calls, 0);
  // Every predicate, the first included, filters from the end.
  int n = Setting::m_on(32769);  // 32770, 32768, 1, 65537
  // The first predicate drops 32768 and moves 65537 into its slot, giving 32770, 65537, 1; the
  // second then drops 1 from the end.
  n = m.find(
      n, [](int v) { return v != 32768; }, [](int code, int v) { return code == 0 && v != 1; });
  EXPECT_EQ(list(n), (std::vector<int>{32770, 65537}));
}

TEST(MapInt, NestedSearchesKeepTheOuterList) {
  Geometry g(3, 3);
  MapInt m;
  std::vector<int> inner;
  // The predicate searches while the outer search is still collecting, so m_on must write at the
  // next depth and the outer array must be current again afterwards. A corner has 2 neighbours, a
  // side cell 3 and the centre 4.
  const int n = m.find([&](int v) {
    const int k = Setting::m_on(v);  // depth 2
    inner.push_back(k);
    return k == 2;  // corners
  });
  EXPECT_EQ(list(n), (std::vector<int>{0, 2, 65536, 65538}));
  EXPECT_EQ(Setting::m_arr.data(), Setting::k_m_arrs[1].data());
  EXPECT_EQ(inner.size(), 9u);
}

TEST(MapInt, VisitsRunActionByAction) {
  Geometry g(2, 2);
  MapInt m;
  m._set(5, 1);
  std::vector<std::string> seen;
  auto a = [&](int v) { seen.push_back("a" + std::to_string(v)); };
  auto b = [&](int code, int v) {
    seen.push_back("b" + std::to_string(v) + ":" + std::to_string(code));
  };
  // Each action covers the whole list before the next one starts. Visits go forwards even over
  // given cells, unlike the predicate filters.
  m.find(a, b);
  EXPECT_EQ(seen, (std::vector<std::string>{"a0", "a1", "a32768", "a32769", "b0:0", "b1:5",
                                            "b32768:0", "b32769:0"}));
  seen.clear();
  m.find(std::vector<int>{32769, 1}, a);
  EXPECT_EQ(seen, (std::vector<std::string>{"a32769", "a1"}));
  seen.clear();
  const int n = Setting::m_on(0);  // 1, 32768
  m.find(n, b, a);
  EXPECT_EQ(seen, (std::vector<std::string>{"b1:5", "b32768:0", "a1", "a32768"}));
  seen.clear();
  m.find(0, a);
  EXPECT_TRUE(seen.empty());
}

TEST(MapInt, CopiesAndDump) {
  Geometry g(2, 2);
  MapInt m;
  m._set(3 + (2 << 9), 1);
  m._set(1 << 9, 32768);
  // Larger than the board, so the -9 left at [2][2] shows that the copy writes only the board's
  // cells. The first index is x, the second y.
  std::vector<std::vector<int>> big(3, std::vector<int>(3, -9));
  m._copyTo(big);
  EXPECT_EQ(big[1][0], 3 + (2 << 9));
  EXPECT_EQ(big[2][2], -9);
  big[0][0] = 77;
  m._copyFrom(big);
  EXPECT_EQ(m._get(0), 77);
  LogCapture log;
  m.logMap();
  ASSERT_EQ(log.lines().size(), 2u);
  // A cell prints as count-id, or as the count alone when the id is 0: 512 gives 1, 77 gives 0-77
  // and 3 + 1024 gives 2-3.
  EXPECT_EQ(log.lines()[0].text, "1, 0");       // top row
  EXPECT_EQ(log.lines()[1].text, "0-77, 2-3");  // bottom row
}

}  // namespace
}  // namespace uc
