#include "game/level_rules.h"

#include <limits>
#include <utility>

#include "frame/game_rand.h"
#include "game/cell_code.h"
#include "model/grid_codes.h"
#include "model/setting.h"

namespace uc::rules {

namespace {

// The board of one set-up, indexed by run order (cell i is (i % w, i / w)).
struct Board {
  int w, h;
  std::vector<int> codes;
  int index(int v) const { return Setting::m_x(v) + Setting::m_y(v) * w; }
  int packed(int i) const { return i % w + (i / w) * Setting::m_mod1; }
  int& code(int v) { return codes[static_cast<std::size_t>(index(v))]; }
  int neighbours(int v, int (&out)[4]) const {
    int n = 0;
    grid::forNeighbours(Setting::m_x(v), Setting::m_y(v), w, h,
                        [&](int x, int y) { out[n++] = x + y * Setting::m_mod1; });
    return n;
  }
};

}  // namespace

LineOrder tableOrder() {
  LineOrder o{};
  for (int i = 0; i < kExcuseLines; ++i) o[static_cast<std::size_t>(i)] = i;
  return o;
}

LevelSetup setUpLevel(int level, int size, int passes, LineOrder& order) {
  LevelSetup s;
  s.level = level;
  s.w = s.h = size;
  s.passes = passes;
  std::int32_t rng = GameRand::levelSeed(level);

  // The excuse lines, shuffled from the order the previous level left.
  for (int i = kExcuseLines - 1; i >= 1; --i) {
    const int j = GameRand::next(rng, i + 1);
    if (j != i) std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
  }

  Board b{size, size, {}};
  const int c = size * size;
  b.codes.assign(static_cast<std::size_t>(c), 1);
  int m = c / 2;
  if (GameRand::next(rng, 2) == 0) m = c - m;
  for (int i = 0; i < m; ++i) b.codes[static_cast<std::size_t>(i)] = 0;
  if (GameRand::next(rng, 2) != 0)
    b.codes.back() = cell::kUndercover + 1;  // top right, camp 1
  else
    b.codes.front() = cell::kUndercover;  // bottom left, camp 0

  std::vector<int> run(static_cast<std::size_t>(c));
  for (int i = 0; i < c; ++i) run[static_cast<std::size_t>(i)] = b.packed(i);
  shuffleCycle(GameRand::next(rng, 21541), run,
               [&b](int v1, int v2) { std::swap(b.code(v1), b.code(v2)); });

  s.magician = -1;
  for (int pass = 0; pass < passes; ++pass) {
    for (int v : run) {
      const int code = b.code(v);
      const bool own = cell::isUndercover(code);
      const int wanted = own ? grid::codeId(code) : 1 - grid::codeId(code);
      int nb[4];
      int n = b.neighbours(v, nb);
      n = filterInPlace(std::span<int>(nb), n,
                        [&](int u) { return grid::codeId(b.code(u)) == wanted; });
      if (n == 0) continue;
      const int target = nb[GameRand::next(rng, n)];
      int& t = b.code(target);
      t = grid::codeAdd(t, 1);
      if (own) s.magician = target;
    }
  }

  s.lines.assign(static_cast<std::size_t>(c), kLineNone);
  s.popIndex.assign(static_cast<std::size_t>(c), 0);
  int line = 0;
  for (int i = 0; i < c; ++i) {
    const int v = run[static_cast<std::size_t>(i)];
    int& l = s.lines[static_cast<std::size_t>(i)];
    if (cell::isUndercover(b.codes[static_cast<std::size_t>(i)])) {
      s.undercover = v;
      l = kLineNone;
    } else if (v == s.magician) {
      l = kLineMagic;
    } else if (line < kExcuseLines) {
      l = order[static_cast<std::size_t>(line++)];
    } else {
      l = kLineMagic;
    }
    s.popIndex[static_cast<std::size_t>(i)] = line;
  }

  s.bottomX = GameRand::next(rng, size);
  if (!cell::isUndercover(b.codes[static_cast<std::size_t>(s.bottomX)]))
    s.lines[static_cast<std::size_t>(s.bottomX)] = kLineBottom;

  s.codes = std::move(b.codes);
  s.rngAfter = rng;
  return s;
}

TapOutcome drawWrongTap(std::int32_t& rng, int tapped, int undercover, int w, int h) {
  TapOutcome o;
  if (GameRand::next(rng, 12) != 0) {
    o.kind = GameRand::next(rng, 17) != 0 ? TapKind::Excuse : TapKind::AdvertKing;
    return o;
  }
  o.kind = TapKind::Pointing;
  const int x = GameRand::next(rng, w);
  const int y = GameRand::next(rng, h);
  const int v = x + y * Setting::m_mod1;
  // A block cannot point at itself: when the draw hits the tapped cell, the undercover is accused
  // instead.
  o.accused = v == tapped ? undercover : v;
  return o;
}

std::string_view tapName(TapKind kind) {
  switch (kind) {
    case TapKind::Excuse: return "excuse";
    case TapKind::AdvertKing: return "advert_king";
    case TapKind::Pointing: return "pointing";
    case TapKind::Found: return "found";
    case TapKind::Magician: return "magician";
    case TapKind::Outside: return "outside";
    case TapKind::Ignored: return "ignored";
  }
  return "ignored";
}

bool decides(TapKind kind) { return kind == TapKind::Found || kind == TapKind::Magician; }

TapOutcome tap(std::int32_t& rng, const Play& p, int tapped, bool onBoard) {
  if (!onBoard) return {TapKind::Outside};
  const bool deciding = tapped == p.undercover || (p.magician >= 0 && tapped == p.magician);
  if (deciding) {
    if (p.decided) return {TapKind::Ignored};
    return {tapped == p.undercover ? TapKind::Found : TapKind::Magician};
  }
  return drawWrongTap(rng, tapped, p.undercover, p.w, p.h);
}

bool decides(Box kind) { return kind == Box::Escape || kind == Box::ChainFireball; }

BoxOutcome box(std::int32_t& rng, const Play& p) {
  // Tested before the call below, because evaluating its argument would already advance rng.
  if (p.decided) return {};
  return box(rng, p, GameRand::next(rng, kBoxOutcomes));
}

BoxOutcome box(std::int32_t& rng, const Play& p, int drawn) {
  BoxOutcome o;
  o.drawn = drawn;
  if (p.decided || drawn < 0 || drawn >= kBoxOutcomes) return o;
  o.kind = static_cast<Box>(drawn);
  if (o.kind == Box::ChainFireball && p.magician < 0) o.kind = Box::Nothing;
  // Yields one of the two other sides among 2, 3 and 4: from 3, a draw of 0 gives 2 % 3 + 2 = 4
  // and a draw of 1 gives 3 % 3 + 2 = 2.
  if (o.kind == Box::NewSize) o.size = (p.w + GameRand::next(rng, 2) - 1) % 3 + 2;
  if (o.kind == Box::MorePasses)
    o.passes = p.passes < std::numeric_limits<int>::max() ? p.passes + 1 : p.passes;
  return o;
}

float boardScale(int size) { return 3.0f / static_cast<float>(size); }

std::string_view endText(int wrong, int cells) {
  if (wrong == 0) return "我实在太厉害了，一下子就找出了卧底。";
  if (wrong == cells - 1)
    return "我不但找到了卧底，也消灭了两国的战力，以后就可以天下太平了，我实在太厉害了";
  // On 9 cells the half is 4, so 1 to 3 wrong taps land here and 4 to 7 fall through.
  if (wrong < cells / 2)
    return "虽然冤枉了几个士兵，但我最后还是找出了卧底，我相信他们会理解我，愿他们一路走好";
  return "虽然我找到了卧底，但大多数的士兵都被冤枉了，不知道会不会扣我奖金？";
}

}  // namespace uc::rules
