/*
 * Ties together a cell's number v = x + y * Setting::m_mod1, its slot [x][y] and its centre in the
 * pool container's local space. The setters store an entity and then run setfun, but moving its
 * element is left to _setPos, which must come after the store. Bounds use the size taken at
 * construction, while positions come from the current Setting, so a grid fits only the board size
 * it was built under.
 */
#include "model/data_map.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "frame/game_log.h"

namespace uc {

DataMap::DataMap() : w_(Setting::m_w), h_(Setting::m_h) {
  // Rows from h_ up exist in storage, but in() refuses them.
  map.assign(static_cast<std::size_t>(w_),
             std::vector<Data*>(static_cast<std::size_t>(std::max(Setting::m_n, h_)), nullptr));
  if (auto it = Pool::poolMap.find(Setting::m_pool); it != Pool::poolMap.end())
    pool = it->second;
  else
    EngineLog::error("no pool named \"" + Setting::m_pool +
                     "\" in the scene; the board grid gets no entities");
}

Data* DataMap::_get(int x, int y) const {
  if (!in(x, y)) return &Setting::not_data;
  return cell(x, y);
}

void DataMap::_set(int x, int y, Data* t) {
  if (!in(x, y)) {
    GameLog::warn("超出了边界", x, y);
    return;
  }
  cell(x, y) = t;
  setfun(t, x + y * Setting::m_mod1);
}

void DataMap::_set(int v1, Data* t) {
  if (!in(v1)) {
    GameLog::warn("超出了边界", v1);
    return;
  }
  cell(Setting::m_x(v1), Setting::m_y(v1)) = t;
  setfun(t, v1);
}

void DataMap::_fill(Data* t) {
  Setting::m_run([&](int v) {
    if (in(v)) cell(Setting::m_x(v), Setting::m_y(v)) = t;
  });
}

void DataMap::_setPos(int x, int y) {
  if (!in(x, y)) return;
  Data* e = cell(x, y);
  if (!e || e == &Setting::not_data) return;
  const Vec3 p = _getPos(x + y * Setting::m_mod1);
  // Each element of the root group gets the same x and y; offsets between them are not kept,
  // unlike in Data::moveGroup.
  for (UiRect* r : e->node.transforms) {
    const Vec3 at = r->localPosition();
    r->setLocalPosition({p.x, p.y, at.z});
  }
}

void DataMap::_setPos() {
  Setting::m_run([this](int v) { _setPos(v); });
}

void DataMap::_swap(int v1, int v2) {
  if (v1 == v2) return;
  // Both cells are checked before either store, so a refused swap changes nothing.
  if (!in(v1) || !in(v2)) {
    GameLog::warn("交换失败，有一个超出边界", v1, v2);
    return;
  }
  Data* a = _get(v1);
  // During this call's setfun the entity from v2 sits in both cells.
  _set(v1, _get(v2));
  _set(v2, a);
  _setPos(v1);
  _setPos(v2);
}

Vec3 DataMap::_getPos(int v) const {
  const auto x = static_cast<std::size_t>(Setting::m_x(v));
  const int y = Setting::m_y(v);
  if (v < 0 || x >= Setting::m_posmap.size() || y >= static_cast<int>(Setting::m_posmap[x].size()))
    return {};
  return Setting::m_posmap[x][static_cast<std::size_t>(y)];
}

Vec3 DataMap::GetPos_(int v) const {
  const Vec3 local = _getPos(v);
  return pool && pool->transform ? pool->transform->localToWorld(local) : local;
}

int DataMap::find(Vec3 p) const {
  // The board is centred on the local origin, so half its width is added first. With 4 columns of
  // width 100, x = -150 gives 0.5, column 0, and x = 200 gives 4, outside.
  const float fx =
      std::floor((p.x + Setting::m_wd * (static_cast<float>(Setting::m_w) * 0.5f)) / Setting::m_wd);
  const float fy =
      std::floor((p.y + Setting::m_hd * (static_cast<float>(Setting::m_h) * 0.5f)) / Setting::m_hd);
  // Compared as floats first, so points far outside (or NaN) never reach a conversion.
  if (!(fx >= 0 && fx < static_cast<float>(w_) && fy >= 0 && fy < static_cast<float>(h_)))
    return Setting::not_v;
  return static_cast<int>(fx) + static_cast<int>(fy) * Setting::m_mod1;
}

int DataMap::Find(Vec3 v) const {
  return find(pool && pool->transform ? pool->transform->worldToLocal(v) : v);
}

int DataMap::find(Data* t) {
  ScratchList l;
  // Without a scratch list the result is 0, the same as no match.
  if (!l.ok()) return 0;
  Setting::m_run([&](int v) {
    if (in(v) && cell(Setting::m_x(v), Setting::m_y(v)) == t) l.push(v);
  });
  return l.finish();
}

int DataMap::find(Data* t, std::span<const int> list) {
  ScratchList l;
  if (!l.ok()) return 0;
  for (int v : list)
    if (_get(v) == t) l.push(v);
  return l.finish();
}

int DataMap::find(Data* t, int len) {
  ScratchList l;
  if (!l.ok()) return 0;
  // The predicate names what stays: with t in cells 2 and 5, the list 2, 3, 5 becomes 3.
  l.setCount(filterInPlace(l.array(), l.clampLen(len), [&](int v) { return _get(v) != t; }));
  return l.finish();
}

void DataMap::_copyTo(std::vector<std::vector<Data*>>& map1) const {
  search::copyOverlap(map, map1);
}

void DataMap::_copyFrom(const std::vector<std::vector<Data*>>& map1) {
  // Writes the slots directly: setfun does not run and no element moves until _setPos is called.
  search::copyOverlap(map1, map);
}

}  // namespace uc
