// The board as a grid of number codes (id, undercover flag, count), with the cell
// searches that return their cells through the scratch lists.
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "model/search.h"
#include "model/setting.h"

namespace uc {

class MapInt {
 public:
  // Takes the board size in effect now; after a resize make a new grid.
  MapInt();

  // The codes, [x][y].
  std::vector<std::vector<int>> map;

  int width() const { return w_; }
  int height() const { return h_; }
  // A cell of this grid (the board size it was made with).
  bool in(int v) const { return v >= 0 && Setting::m_x(v) < w_ && Setting::m_y(v) < h_; }

  // Reads; Setting::not_int outside the grid.
  int _get(int v) const { return in(v) ? at(v) : Setting::not_int; }
  int _get(int x, int y) const;
  int _id(int v) const { return in(v) ? Setting::n_id(at(v)) : Setting::not_int; }
  int _num(int v) const { return in(v) ? Setting::n_num(at(v)) : Setting::not_int; }
  bool _is(int typeNum, int v) const { return in(v) && Setting::n_is(typeNum, at(v)); }
  bool _is(int typeNum, std::span<const int> vs) const;
  bool _is(int typeNum, std::initializer_list<int> vs) const { return _is(typeNum, span(vs)); }

  // Writes. A cell outside the grid is refused through the warning channel, never
  // written past the grid.
  void _set(int num, int v);
  void _set(int num, std::span<const int> vs);
  void _set(int num, std::initializer_list<int> vs) { _set(num, span(vs)); }
  void _add(int addNum, int v);
  void _add(int addNum, std::span<const int> vs);
  void _add(int addNum, std::initializer_list<int> vs) { _add(addNum, span(vs)); }
  void _fill(int num);

  void _swap(int v1, int v2);
  // Moves every code to another cell: one cycle through all cells.
  void _rand();

  // Copies the overlap of the two grids.
  void _copyTo(std::vector<std::vector<int>>& map1) const;
  void _copyFrom(const std::vector<std::vector<int>>& map1);
  void logMap() const;

  // ---- Searches. Lists land in Setting::m_arr; the count is returned. ----

  // Predicates over (code, cell) or (cell), mixed freely; the first picks in run
  // order, the others filter in place. No predicates: 0, and m_arr is left alone.
  template <class... F>
  requires((search::CodePred<F> && ...)) int find(F&&... funs) {
    if constexpr (sizeof...(F) == 0) {
      return 0;
    } else {
      return search::select([&](auto push) { Setting::m_run(push); }, predCall(), funs...);
    }
  }
  // The same over given cells, taken from the last to the first.
  template <class... F>
  requires(sizeof...(F) > 0 && (search::CodePred<F> && ...)) int find(std::span<const int> list,
                                                                      F&&... funs) {
    return search::select(backwards(list), predCall(), funs...);
  }
  // Filters entries 0 to len - 1 of the previous list at this depth (an m_on, say).
  template <class... F>
  requires(sizeof...(F) > 0 && (search::CodePred<F> && ...)) int find(int len, F&&... funs) {
    return search::selectLen(len, predCall(), funs...);
  }

  // By type number (as Setting::n_is): every cell, or the given cells first to last.
  int find(int t);
  int find(int t, std::span<const int> list);
  int find(int t, std::initializer_list<int> list) { return find(t, span(list)); }
  // Filters entries 0 to len - 1 of m_arr in place, keeping depth and m_arr.
  int find(int typeNum, int len);

  // Visits: each action in turn with every cell (run order), every given cell (first
  // to last), or entries 0 to len - 1 of the previous list at this depth. Actions take
  // (cell) or (code, cell).
  template <class... F>
  requires(sizeof...(F) > 0 && (search::CodeAct<F> && ...)) void find(F&&... funs) {
    (Setting::m_run([&](int v) { visitCall()(funs, v); }), ...);
  }
  template <class... F>
  requires(sizeof...(F) > 0 && (search::CodeAct<F> && ...)) void find(std::span<const int> vs,
                                                                      F&&... funs) {
    auto each = [&](auto& f) {
      for (int v : vs) visitCall()(f, v);
    };
    (each(funs), ...);
  }
  template <class... F>
  requires(sizeof...(F) > 0 && (search::CodeAct<F> && ...)) void find(int len, F&&... funs) {
    search::visitLen(len, visitCall(), funs...);
  }

 private:
  static std::span<const int> span(std::initializer_list<int> l) { return {l.begin(), l.size()}; }
  int& at(int v) {
    return map[static_cast<std::size_t>(Setting::m_x(v))]
              [static_cast<std::size_t>(Setting::m_y(v))];
  }
  int at(int v) const {
    return map[static_cast<std::size_t>(Setting::m_x(v))]
              [static_cast<std::size_t>(Setting::m_y(v))];
  }

  auto predCall() const {
    return [this](auto& f, int v) {
      if constexpr (search::Pred<decltype(f), int, int>)
        return static_cast<bool>(f(_get(v), v));
      else
        return static_cast<bool>(f(v));
    };
  }
  auto visitCall() const {
    return [this](auto& f, int v) {
      if constexpr (search::Act<decltype(f), int, int>)
        f(_get(v), v);
      else
        f(v);
    };
  }
  static auto backwards(std::span<const int> list) {
    return [list](auto push) {
      for (std::size_t i = list.size(); i-- > 0;) push(list[i]);
    };
  }

  int w_ = 0, h_ = 0;
};

}  // namespace uc
