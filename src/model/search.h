// The shared machinery of the grid searches: callables are classified by the
// arguments they take and whether they return a value, so one overloaded `find`
// takes predicates and actions as a plain trailing list, and calls them directly
// (no wrapping, no allocation).
#pragma once

#include <concepts>
#include <span>
#include <type_traits>

#include "frame/game_rand.h"
#include "model/setting.h"

namespace uc {
class Data;
}

namespace uc::search {

// A predicate over the given arguments: callable with them, returning a value.
template <class F, class... A>
concept Pred = std::is_invocable_v<F&, A...> && !std::is_void_v<std::invoke_result_t<F&, A...>>;
// An action over the given arguments: callable with them, returning nothing.
template <class F, class... A>
concept Act = std::is_invocable_v<F&, A...> && std::is_void_v<std::invoke_result_t<F&, A...>>;

// A predicate over (cell) or (item, cell); the item is a cell's code or entity.
template <class F, class Item>
concept GridPred = Pred<F, int> || Pred<F, Item, int>;
// An action over (cell) or (item, cell).
template <class F, class Item>
concept GridAct = Act<F, int> || Act<F, Item, int>;

// A get-or-create callback of the entity grid: (entity, cell), the entity as Data&
// or Data*.
template <class F>
concept CellFun = std::is_invocable_v<F&, Data&, int> || std::is_invocable_v<F&, Data*, int>;

// The shuffle of both grids: one draw of the game's generator, then shuffleCycle
// over the run order, so every value leaves its cell (a single cycle).
template <class Swap>
void shuffle(Swap&& swap) {
  shuffleCycle(GameRand::draw(21541), Setting::k_m_runArr, swap);
}

// Copies the overlap of two column-major grids.
template <class Grid>
void copyOverlap(const Grid& from, Grid& to) {
  for (std::size_t x = 0; x < from.size() && x < to.size(); ++x)
    for (std::size_t y = 0; y < from[x].size() && y < to[x].size(); ++y) to[x][y] = from[x][y];
}

// Runs the remaining predicates over the list as the in-place filter.
template <class Call, class F>
void filterBy(ScratchList& l, Call& call, F& f) {
  l.setCount(
      filterInPlace(l.array(), l.count(), [&](int v) { return static_cast<bool>(call(f, v)); }));
}

// Selection: `each(push)` offers the first-pass candidates, `call(f, v)` asks a
// predicate about cell v. The first predicate picks, the others filter in place.
template <class Each, class Call, class F0, class... Fr>
int select(Each&& each, Call&& call, F0& f0, Fr&... fr) {
  ScratchList l;
  if (!l.ok()) return 0;
  each([&](int v) {
    if (call(f0, v)) l.push(v);
  });
  (filterBy(l, call, fr), ...);
  return l.finish();
}

// The "len" selection: every predicate filters entries 0 to len - 1 of this depth's
// list in place. Nothing happens for len 0 or no predicates.
template <class Call, class... F>
int selectLen(int len, Call&& call, F&... funs) {
  ScratchList l;
  if (!l.ok()) return 0;
  const int n = l.clampLen(len);
  if (n == 0 || sizeof...(F) == 0) return 0;
  l.setCount(n);
  (filterBy(l, call, funs), ...);
  return l.finish();
}

// The "len" visit: each action with entries 0 to len - 1 of this depth's list. The
// depth is raised while it runs, so searches made from the actions leave the list
// being read alone; m_arr is left on that list.
template <class Call, class... F>
void visitLen(int len, Call&& call, F&... funs) {
  ScratchList l;
  if (!l.ok()) return;
  const int n = l.clampLen(len);
  auto visit = [&](auto& f) {
    for (int i = 0; i < n; ++i) call(f, l.at(i));
  };
  (visit(funs), ...);
  Setting::m_arr = l.array();
}

// The predicate and visit families shared by both grids. `Grid` provides
// `Item _get(int v) const` (the code or entity of a cell, the sentinel outside).
template <class Grid, class Item>
class CellSearches {
 public:
  // Predicates over (item, cell) or (cell), mixed freely; the first picks in run
  // order, the others filter in place. No predicates: 0, and m_arr is left alone.
  template <class... F>
  requires((GridPred<F, Item> && ...)) int find(F&&... funs) {
    if constexpr (sizeof...(F) == 0) {
      return 0;
    } else {
      return select([&](auto push) { Setting::m_run(push); }, predCall(), funs...);
    }
  }
  // The same over given cells, taken from the last to the first.
  template <class... F>
  requires(sizeof...(F) > 0 && (GridPred<F, Item> && ...)) int find(std::span<const int> list,
                                                                    F&&... funs) {
    return select(backwards(list), predCall(), funs...);
  }
  // Filters entries 0 to len - 1 of the previous list at this depth (an m_on, say).
  template <class... F>
  requires(sizeof...(F) > 0 && (GridPred<F, Item> && ...)) int find(int len, F&&... funs) {
    return selectLen(len, predCall(), funs...);
  }

  // Visits: each action in turn with every cell (run order), the given cells (first
  // to last), or entries 0 to len - 1 of the previous list at this depth.
  template <class... F>
  requires(sizeof...(F) > 0 && (GridAct<F, Item> && ...)) void find(F&&... funs) {
    (Setting::m_run([&](int v) { visitCall()(funs, v); }), ...);
  }
  template <class... F>
  requires(sizeof...(F) > 0 && (GridAct<F, Item> && ...)) void find(std::span<const int> vs,
                                                                    F&&... funs) {
    auto each = [&](auto& f) {
      for (int v : vs) visitCall()(f, v);
    };
    (each(funs), ...);
  }
  template <class... F>
  requires(sizeof...(F) > 0 && (GridAct<F, Item> && ...)) void find(int len, F&&... funs) {
    visitLen(len, visitCall(), funs...);
  }

 private:
  const Grid& grid() const { return static_cast<const Grid&>(*this); }
  auto predCall() const {
    return [this](auto& f, int v) {
      if constexpr (Pred<decltype(f), Item, int>)
        return static_cast<bool>(f(grid()._get(v), v));
      else
        return static_cast<bool>(f(v));
    };
  }
  auto visitCall() const {
    return [this](auto& f, int v) {
      if constexpr (Act<decltype(f), Item, int>)
        f(grid()._get(v), v);
      else
        f(v);
    };
  }
  static auto backwards(std::span<const int> list) {
    return [list](auto push) {
      for (std::size_t i = list.size(); i-- > 0;) push(list[i]);
    };
  }
};

}  // namespace uc::search
