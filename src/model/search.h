// The shared machinery of the grid searches: callables are classified by the
// arguments they take and whether they return a value, so one overloaded `find`
// takes predicates and actions as a plain trailing list, and calls them directly
// (no wrapping, no allocation).
#pragma once

#include <concepts>
#include <span>
#include <type_traits>

#include "model/setting.h"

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
