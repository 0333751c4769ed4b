// The shared machinery of the grid searches: callables are classified by the
// arguments they take and whether they return a value, so one overloaded `find`
// takes predicates and actions as a plain trailing list, and calls them directly
// (no wrapping, no allocation).
#pragma once

#include <concepts>
#include <span>
#include <type_traits>

#include "model/setting.h"
#include "scene/qav.h"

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

// A predicate over (cell) or (code, cell).
template <class F>
concept CodePred = Pred<F, int> || Pred<F, int, int>;
// An action over (cell) or (code, cell).
template <class F>
concept CodeAct = Act<F, int> || Act<F, int, int>;

// A predicate over (cell) or (entity, cell); an empty cell's entity is null.
template <class F>
concept EntityPred = Pred<F, int> || Pred<F, Data*, int>;
// An action over (cell) or (entity, cell).
template <class F>
concept EntityAct = Act<F, int> || Act<F, Data*, int>;

// A get-or-create callback of the entity grid: (entity, cell), the entity as Data&
// or Data*.
template <class F>
concept CellFun = std::is_invocable_v<F&, Data&, int> || std::is_invocable_v<F&, Data*, int>;

// The shuffle of both grids: from one draw of the game's generator, swaps every cell
// in run order with one before it, so every value leaves its cell (a single cycle).
template <class Swap>
void shuffle(Swap&& swap) {
  int a = qav::_rand(21541);
  const auto& run = Setting::k_m_runArr;
  for (std::size_t i = run.size(); i-- > 1;) {
    a = (a * 13 + 1) % 21541;
    const auto j = static_cast<std::size_t>(a) % i;
    swap(run[i], run[j]);
  }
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

}  // namespace uc::search
