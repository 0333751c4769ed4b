/*
 * Implements the bounds-checked grid of number codes and its searches by type number. A cell is
 * one int that Setting splits into x and y, while Setting's n_ functions take the codes apart and
 * add to them. The searches by type collect matching cells through a ScratchList, or filter
 * Setting::m_arr in place, and return the count.
 */
#include "model/map_int.h"

#include <algorithm>

#include "engine/log.h"
#include "frame/game_log.h"

namespace uc {

// w_ and h_ keep the size the vectors were built with, so bounds checks stay right for this grid
// if Setting's size changes later.
MapInt::MapInt()
    : map(static_cast<std::size_t>(Setting::m_w),
          std::vector<int>(static_cast<std::size_t>(Setting::m_h), 0)),
      w_(Setting::m_w),
      h_(Setting::m_h) {}

int MapInt::_get(int x, int y) const {
  if (x < 0 || x >= w_ || y < 0 || y >= h_) return Setting::not_int;
  return map[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
}

// An empty list gives true; a cell outside the grid gives false.
bool MapInt::_is(int typeNum, std::span<const int> vs) const {
  for (int v : vs)
    if (!_is(typeNum, v)) return false;
  return true;
}

void MapInt::_set(int num, int v) {
  if (!in(v)) {
    GameLog::warn("超出了边界", v);
    return;
  }
  at(v) = num;
}

void MapInt::_set(int num, std::span<const int> vs) {
  for (int v : vs) _set(num, v);
}

void MapInt::_add(int addNum, int v) {
  if (!in(v)) {
    GameLog::warn("超出了边界", v);
    return;
  }
  // The cell holds a packed code, so the sum goes through n_add instead of a plain +.
  at(v) = Setting::n_add(at(v), addNum);
}

void MapInt::_add(int addNum, std::span<const int> vs) {
  for (int v : vs) _add(addNum, v);
}

void MapInt::_fill(int num) {
  Setting::m_run([&](int v) { _set(num, v); });
}

void MapInt::_swap(int v1, int v2) {
  // Tested before the bounds, so an outside cell swapped with itself gives no warning.
  if (v1 == v2) return;
  if (!in(v1) || !in(v2)) {
    GameLog::warn("交换失败，有一个超出边界", v1, v2);
    return;
  }
  std::swap(at(v1), at(v2));
}

void MapInt::_rand() {
  search::shuffle([this](int v1, int v2) { _swap(v1, v2); });
}

void MapInt::_copyTo(std::vector<std::vector<int>>& map1) const { search::copyOverlap(map, map1); }

void MapInt::_copyFrom(const std::vector<std::vector<int>>& map1) {
  search::copyOverlap(map1, map);
}

void MapInt::logMap() const {
  GameLog::log1("numMap start-----------------------------");
  // Goes from the highest y down, so row 0 is printed last. A cell with count 3 and id 2 prints as
  // "3-2", with id 0 as "3".
  for (int y = h_ - 1; y >= 0; --y) {
    std::string line;
    for (int x = 0; x < w_; ++x) {
      const int code = map[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
      if (x > 0) line += ", ";
      line += std::to_string(Setting::n_num(code));
      if (Setting::n_id(code) != 0) {
        line += '-';
        line += std::to_string(Setting::n_id(code));
      }
    }
    EngineLog::info(line);
  }
  GameLog::log1("numMap end-----------------------------");
}

int MapInt::find(int t) {
  ScratchList l;
  // Without a usable scratch list the result reads as no match.
  if (!l.ok()) return 0;
  Setting::m_run([&](int v) {
    if (_is(t, v)) l.push(v);
  });
  return l.finish();
}

int MapInt::find(int t, std::span<const int> list) {
  ScratchList l;
  if (!l.ok()) return 0;
  for (int v : list)
    if (_is(t, v)) l.push(v);
  return l.finish();
}

int MapInt::find(int typeNum, int len) {
  // A negative len scans nothing, and one beyond m_arr stops at its end.
  const int n = std::clamp(len, 0, static_cast<int>(Setting::m_arr.size()));
  return filterInPlace(Setting::m_arr, n, [&](int v) { return _is(typeNum, v); });
}

}  // namespace uc
