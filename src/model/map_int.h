// The board as a grid of number codes (id, flag, count), with the cell
// searches that return their cells through the scratch lists.
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "model/search.h"
#include "model/setting.h"

namespace uc {

class MapInt : public search::CellSearches<MapInt, int> {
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

  // Predicate searches and visits over (code, cell) or (cell).
  using CellSearches::find;

  // By type number (as Setting::n_is): every cell, or the given cells first to last.
  int find(int t);
  int find(int t, std::span<const int> list);
  int find(int t, std::initializer_list<int> list) { return find(t, span(list)); }
  // Filters entries 0 to len - 1 of m_arr in place, keeping depth and m_arr.
  int find(int typeNum, int len);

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

  int w_ = 0, h_ = 0;
};

}  // namespace uc
