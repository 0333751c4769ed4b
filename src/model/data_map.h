// The board as a grid of entities from the pool named Setting::m_pool: keeps each
// entity's element on its cell centre, maps points to cells, shuffles, and offers
// the cell searches that return their cells through the scratch lists.
#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "frame/game_log.h"
#include "model/data.h"
#include "model/pool.h"
#include "model/search.h"
#include "model/setting.h"

namespace uc {

class DataMap : public search::CellSearches<DataMap, Data*> {
 public:
  // Takes the board size in effect now and the pool registered under
  // Setting::m_pool (an error is logged when there is none).
  DataMap();

  // The cells, [x][y]: m_w columns by 15 rows (more when the board is taller, so a
  // tall board never writes past its storage). Empty cells hold null.
  std::vector<std::vector<Data*>> map;
  std::shared_ptr<Pool> pool;
  // Run after every store by the cell setters.
  Act_Data_int setfun = [](Data*, int) {};

  bool in(int v) const { return v >= 0 && Setting::m_x(v) < w_ && Setting::m_y(v) < h_; }
  bool in(int x, int y) const { return x >= 0 && x < w_ && y >= 0 && y < h_; }

  // Reads: &Setting::not_data outside the grid, null for an empty cell.
  Data* _get(int x, int y) const;
  Data* _get(int v) const { return _get(Setting::m_x(v), v < 0 ? -1 : Setting::m_y(v)); }

  // Stores, running setfun; a cell outside is refused through the warning channel.
  void _set(int x, int y, Data* t);
  void _set(int v1, Data* t);
  void _set(Data* t, int v1) { _set(v1, t); }
  // Get or create: an empty cell first receives a new entity from the pool (stored,
  // so setfun runs); then fun(entity, v). The entity comes as Data* or Data&.
  template <class F>
  requires(search::CellFun<F>) void _set(int x, int y, F&& fun) {
    if (!in(x, y)) {
      GameLog::warn("超出了边界", x, y);
      return;
    }
    getOrCreate(x, y, fun);
  }
  template <class F>
  requires(search::CellFun<F>) void _set(int v, F&& fun) {
    if (!in(v)) {
      GameLog::warn("超出了边界", Setting::m_x(v), Setting::m_y(v));
      return;
    }
    getOrCreate(Setting::m_x(v), Setting::m_y(v), fun);
  }

  // Whole grid, directly (no store callback, no position sync). _set(null) empties.
  void _fill(Data* t);
  void _set(Data* t) { _fill(t); }
  // Get or create every cell in run order, call fun, and place the entity.
  template <class F>
  requires(search::CellFun<F>) void _fill(F&& fun) {
    Setting::m_run([&](int v) {
      _set(v, fun);
      _setPos(v);
    });
  }
  // Installs the store callback; an empty one empties the grid instead.
  void _set(const Act_Data_int& fun) {
    if (!fun) {
      _fill(static_cast<Data*>(nullptr));
      return;
    }
    setfun = fun;
  }
  template <class F>
  requires(search::Act<F, Data*, int> &&
           !std::is_same_v<std::remove_cvref_t<F>, Act_Data_int>) void _set(F&& fun) {
    _set(Act_Data_int(std::forward<F>(fun)));
  }

  // Moves a cell's entity to the cell centre (local x and y of its root group; z kept).
  void _setPos(int x, int y);
  void _setPos(int v) { _setPos(Setting::m_x(v), v < 0 ? -1 : Setting::m_y(v)); }
  void _setPos();
  void _setPos(Data* t) {
    _fill(t);
    _setPos();
  }
  template <class F>
  requires(search::CellFun<F>) void _setPos(int x, int y, F&& fun) {
    _set(x, y, fun);
    _setPos(x, y);
  }
  template <class F>
  requires(search::CellFun<F>) void _setPos(int v, F&& fun) {
    _set(v, fun);
    _setPos(v);
  }
  void _setPos(int x, int y, Data* t) {
    _set(x, y, t);
    _setPos(x, y);
  }
  void _setPos(int v1, Data* t) {
    _set(v1, t);
    _setPos(v1);
  }

  void _swap(int v1, int v2);
  // Moves every entity to another cell: one cycle through all cells.
  void _rand() {
    search::shuffle([this](int v1, int v2) { _swap(v1, v2); });
  }

  // Cell centre in the pool container's local space; (0, 0, 0) for a cell the
  // current geometry lacks.
  Vec3 _getPos(int v) const;
  // The same in world space.
  Vec3 GetPos_(int v) const;

  // Point lookups: the cell under a local point, or Setting::not_v.
  int find(Vec3 p) const;
  int find(float x, float y) const { return find(Vec3(x, y, 0)); }
  // The same for a world point (the touch position).
  int Find(Vec3 v) const;
  int Find(float x, float y) const { return Find(Vec3(x, y, 0)); }

  // ---- Searches. Lists land in Setting::m_arr; the count is returned. ----

  // Predicate searches and visits over (entity, cell) or (cell).
  using CellSearches::find;

  // By identity: the cells holding t in run order, or the given cells holding it
  // first to last. A null t finds the empty cells.
  int find(Data* t);
  int find(Data* t, std::span<const int> list);
  int find(Data* t, std::initializer_list<int> list) {
    return find(t, std::span<const int>(list.begin(), list.size()));
  }
  // Drops the entries holding t from entries 0 to len - 1 of the previous list.
  int find(Data* t, int len);

  // Copies the overlap of the storage slots.
  void _copyTo(std::vector<std::vector<Data*>>& map1) const;
  void _copyFrom(const std::vector<std::vector<Data*>>& map1);
  template <class... A>
  void logMap(A&&...) const {}

 private:
  template <class F>
  void getOrCreate(int x, int y, F& fun) {
    Data* e = cell(x, y);
    if (!e) {
      e = pool ? pool->add() : nullptr;
      if (!e) {
        GameLog::warn("no entity for the cell", x, y);
        return;
      }
      _set(x, y, e);
    }
    const int v = x + y * Setting::m_mod1;
    if constexpr (std::is_invocable_v<F&, Data*, int>)
      fun(e, v);
    else
      fun(*e, v);
  }
  Data*& cell(int x, int y) {
    return map[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
  }
  Data* cell(int x, int y) const {
    return map[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
  }
  int w_ = 0, h_ = 0;
};

}  // namespace uc
