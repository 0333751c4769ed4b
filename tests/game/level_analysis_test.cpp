// The analyser against brute force: every choice of targets of every attacker in every
// pass, collected into the count vectors each undercover cell can give.
#include "game/level_analysis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace uc::rules {
namespace {

// Counts packed 5 bits a cell, so adding two packed vectors adds the counts (a cell
// takes at most 4 attacks a pass, and no case here has more than 2 passes).
using Packed = std::uint64_t;
constexpr int kBits = 5;

int countAt(Packed p, int i) { return static_cast<int>((p >> (kBits * i)) & 31); }
Packed oneAt(int i) { return Packed{1} << (kBits * i); }

struct Layout {
  int w, h;
  std::vector<int> camp;  // run order
};

std::vector<int> codesOf(const Layout& b, Packed counts) {
  std::vector<int> codes(b.camp.size());
  for (std::size_t i = 0; i < codes.size(); ++i)
    codes[i] = b.camp[i] | countAt(counts, static_cast<int>(i)) << 9;
  return codes;
}

// Whom cell i may attack when u is the undercover.
std::vector<int> targetsOf(const Layout& b, int u, int i) {
  std::vector<int> out;
  const int x = i % b.w, y = i / b.w;
  const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, -1, 1};
  for (int k = 0; k < 4; ++k) {
    const int nx = x + dx[k], ny = y + dy[k];
    if (nx < 0 || ny < 0 || nx >= b.w || ny >= b.h) continue;
    const int j = nx + ny * b.w;
    if ((b.camp[j] == b.camp[i]) == (i == u)) out.push_back(j);
  }
  return out;
}

// Every count vector `passes` passes can give with u as the undercover.
std::unordered_set<Packed> reachable(const Layout& b, int passes, int u) {
  const int c = b.w * b.h;
  std::vector<std::vector<int>> targets;
  for (int i = 0; i < c; ++i) targets.push_back(targetsOf(b, u, i));
  std::unordered_set<Packed> pass;
  const auto go = [&](auto& self, int i, Packed acc) -> void {
    if (i == c) {
      pass.insert(acc);
      return;
    }
    if (targets[i].empty()) return self(self, i + 1, acc);
    for (int t : targets[i]) self(self, i + 1, acc + oneAt(t));
  };
  go(go, 0, 0);
  std::unordered_set<Packed> all = {0};
  for (int p = 0; p < passes; ++p) {
    std::unordered_set<Packed> next;
    for (Packed a : all)
      for (Packed q : pass) next.insert(a + q);
    all = std::move(next);
  }
  return all;
}

Layout layoutOf(const LevelSetup& s) {
  Layout b{s.w, s.h, {}};
  for (int code : s.codes) b.camp.push_back(code & 255);
  return b;
}

// For every vector any cell can give, and for near misses of some of them (one attack
// moved to another cell, so the sum still fits), the analyser answers for every cell as
// the brute force does.
void expectAgreement(const Layout& b, int passes) {
  const int c = b.w * b.h;
  std::vector<std::unordered_set<Packed>> sets;
  std::unordered_set<Packed> seen;
  for (int u = 0; u < c; ++u) {
    sets.push_back(reachable(b, passes, u));
    seen.insert(sets.back().begin(), sets.back().end());
  }
  std::vector<Packed> vectors;
  std::size_t k = 0;
  for (Packed v : seen) {
    ++k;
    vectors.push_back(v);
    const int from = static_cast<int>(k % static_cast<std::size_t>(c));
    const int to = static_cast<int>((k / 3 + 1) % static_cast<std::size_t>(c));
    if (countAt(v, from) > 0 && from != to) vectors.push_back(v - oneAt(from) + oneAt(to));
  }
  int fits = 0, misses = 0;
  for (Packed v : vectors) {
    const std::vector<int> codes = codesOf(b, v);
    int want = 0;
    std::uint64_t wantCells = 0;
    for (int u = 0; u < c; ++u) {
      const bool in = sets[u].count(v) != 0;
      want += in ? 1 : 0;
      if (in) wantCells |= std::uint64_t{1} << u;
      (in ? fits : misses)++;
      ASSERT_EQ(couldBeUndercover(codes, b.w, b.h, passes, u), in)
          << "cell " << u << ", vector " << std::hex << v;
    }
    ASSERT_EQ(candidates(codes, b.w, b.h, passes), want) << std::hex << v;
    ASSERT_EQ(candidateCells(codes, b.w, b.h, passes), wantCells) << std::hex << v;
  }
  // Both answers were put to the test.
  EXPECT_GT(fits, 0);
  EXPECT_GT(misses, 0);
}

TEST(LevelAnalysis, AgreesWithBruteForceOnEveryTwoByTwoLayout) {
  for (int passes : {1, 2}) {
    for (int mask = 0; mask < 16; ++mask) {
      SCOPED_TRACE("camps " + std::to_string(mask) + ", passes " + std::to_string(passes));
      Layout b{2, 2, {}};
      for (int i = 0; i < 4; ++i) b.camp.push_back(mask >> i & 1);
      expectAgreement(b, passes);
    }
  }
}

TEST(LevelAnalysis, AgreesWithBruteForceOnRealThreeByThreeLayouts) {
  struct Case {
    int firstLevel, lastLevel, passes;
  };
  for (const Case& c : {Case{1, 12, 1}, Case{1, 4, 2}}) {
    LineOrder order = tableOrder();
    for (int level = c.firstLevel; level <= c.lastLevel; ++level) {
      SCOPED_TRACE("level " + std::to_string(level) + ", passes " + std::to_string(c.passes));
      const LevelSetup s = setUpLevel(level, 3, c.passes, order);
      const Layout b = layoutOf(s);
      // The brute force plays the game's rules: the real counts are among its vectors.
      Packed real = 0;
      for (int i = 0; i < 9; ++i) real += static_cast<Packed>(s.codes[i] >> 9) << (kBits * i);
      const int u = s.undercover % 32768 + s.undercover / 32768 * 3;
      EXPECT_EQ(reachable(b, c.passes, u).count(real), 1u);
      expectAgreement(b, c.passes);
    }
  }
}

TEST(LevelAnalysis, RealUndercoverIsAlwaysACandidate) {
  for (int size : {2, 3, 4, 5}) {
    for (int passes : {1, 2, 3}) {
      LineOrder order = tableOrder();
      for (int level = -3; level <= 300; ++level) {
        const LevelSetup s = setUpLevel(level, size, passes, order);
        const int u = s.undercover % 32768 + s.undercover / 32768 * size;
        ASSERT_TRUE(couldBeUndercover(s.codes, size, size, passes, u))
            << "level " << level << ", size " << size << ", passes " << passes;
        const int n = candidates(s);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, size * size);
      }
    }
  }
}

TEST(LevelAnalysis, HandMadeBoards) {
  // 2 x 2 in run order: (0,0) (1,0) (0,1) (1,1).
  struct Case {
    const char* what;
    int passes;
    std::vector<int> camp, count;
    int want;
  };
  const std::vector<int> checker = {0, 1, 1, 0}, oneCamp = {0, 0, 0, 0};
  const Case cases[] = {
      // The undercover has no own-camp neighbour and stays silent. (1,0) and (0,1)
      // fit; as (0,0), (1,1) alone would have to hit both of them.
      {"checkerboard", 1, checker, {0, 1, 1, 1}, 2},
      {"more attacks than attackers", 1, checker, {2, 2, 0, 0}, 0},
      {"fewer attacks than attackers", 1, checker, {0, 1, 1, 0}, 0},
      {"a cell hit more often than its attackers can", 1, checker, {0, 0, 3, 0}, 0},
      {"same, with two passes", 2, checker, {0, 0, 6, 0}, 0},
      {"only the undercover attacks: next to the hit cell", 1, oneCamp, {0, 1, 0, 0}, 2},
      {"only the undercover attacks, and nothing shown", 1, oneCamp, {0, 0, 0, 0}, 0},
      {"two passes of the undercover split", 2, oneCamp, {0, 1, 1, 0}, 2},
  };
  for (const Case& c : cases) {
    std::vector<int> codes;
    for (std::size_t i = 0; i < 4; ++i) codes.push_back(c.camp[i] | c.count[i] << 9);
    EXPECT_EQ(candidates(codes, 2, 2, c.passes), c.want) << c.what;
  }

  // Level 1 on the 3 x 3 board: all nine cells have someone of the other camp next to
  // them, the counts add up to eight, so the undercover is one of the three cells
  // without an own-camp neighbour; only the real one, (1, 2), fits.
  LineOrder order = tableOrder();
  const LevelSetup s = setUpLevel(1, 3, 1, order);
  EXPECT_EQ(candidates(s), 1);
  EXPECT_TRUE(couldBeUndercover(s.codes, 3, 3, 1, 7));
}

TEST(LevelAnalysis, RefusesBoardsItDoesNotTake) {
  const std::vector<int> four(4, 0), many(65, 0);
  EXPECT_EQ(candidates(four, 2, 3, 1), -1);  // codes not w * h
  EXPECT_EQ(candidates(four, 2, 2, 0), -1);
  EXPECT_EQ(candidates(four, 0, 4, 1), -1);
  EXPECT_EQ(candidates(many, 13, 5, 1), -1);
  EXPECT_EQ(candidates(std::vector<int>{0, 1, -512, 0}, 2, 2, 1), -1);
  EXPECT_FALSE(couldBeUndercover(four, 2, 2, 1, 4));
  EXPECT_FALSE(couldBeUndercover(four, 2, 2, 1, -1));
  // The largest board and a huge pass count are read without overflow.
  const std::vector<int> big(64, 1 << 9);
  EXPECT_EQ(candidates(big, 8, 8, 2147483647), 0);
  EXPECT_EQ(candidates(big, 64, 1, 1), 0);
}

}  // namespace
}  // namespace uc::rules
