#include "model/setting.h"

#include <algorithm>

#include "engine/log.h"
#include "model/data.h"

namespace uc {

int Setting::m_w = 3;
int Setting::m_h = 3;
float Setting::m_wd = 200;
float Setting::m_hd = 200;
std::string Setting::m_pool = "pool";
int Setting::k_n_num_bit = grid::kCountShift;
Data& Setting::not_data = *new Data();
std::vector<int> Setting::k_m_runArr;
std::vector<std::vector<Vec3>> Setting::m_posmap;
int Setting::k_m_max = 0;
int Setting::k_m_arr_len = 0;
std::array<std::vector<int>, Setting::k_m_arr_n> Setting::k_m_arrs;
int Setting::tmp_vsId = 0;
std::span<int> Setting::m_arr;

void Setting::init() {
  // At most 32767 columns (a wider row would make the last column's right neighbour
  // the next row's first cell) and 65535 rows (more would overflow the shifts below).
  const int w = std::clamp(m_w, 0, kMaxW), h = std::clamp(m_h, 0, kMaxH);
  if (w != m_w || h != m_h)
    EngineLog::warn("board size " + std::to_string(m_w) + "x" + std::to_string(m_h) +
                    " is outside what a cell index can name; using " + std::to_string(w) + "x" +
                    std::to_string(h));
  m_w = w;
  m_h = h;
  k_m_max = m_h << m_n;
  k_m_arr_len = (m_w + 2) * (m_h + 2);
  k_m_runArr.assign(static_cast<std::size_t>(m_w) * static_cast<std::size_t>(m_h), 0);
  m_posmap.assign(static_cast<std::size_t>(m_w), std::vector<Vec3>(static_cast<std::size_t>(m_h)));
  const float fw = static_cast<float>(m_w), fh = static_cast<float>(m_h);
  for (int y = 0; y < m_h; ++y) {
    for (int x = 0; x < m_w; ++x) {
      // x fills the low 15 bits and y the bits above, so cell (2, 1) is stored as 2 + 32768 =
      // 32770.
      k_m_runArr[static_cast<std::size_t>(y * m_w + x)] = x + y * m_mod1;
      // Centres the grid on the origin: 3 columns of width 200 land at -200, 0 and 200.
      const float px = m_wd * static_cast<float>(x) + m_wd * (1.0f - fw) * 0.5f;
      const float py = m_hd * static_cast<float>(y) + m_hd * (1.0f - fh) * 0.5f;
      m_posmap[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = Vec3(px, py, 0);
    }
  }
  // Filled only once, so spans into these arrays survive a later init, but the capacity stays that
  // of the first board.
  if (k_m_arrs[0].empty())
    for (auto& a : k_m_arrs) a.assign(static_cast<std::size_t>(k_m_arr_len), 0);
  m_arr = k_m_arrs[0];
}

int Setting::m_on(int v) {
  if (!m_in(v)) return 0;
  ScratchList list;
  if (!list.ok()) return 0;
  grid::forNeighbours(m_x(v), m_y(v), m_w, m_h, [&](int x, int y) { list.push(x + y * m_mod1); });
  return list.finish();
}

bool Setting::n_is(int typeNum, int num) {
  if (typeNum <= n_mod_id) return (num & n_mod_id) == typeNum;
  // In this middle range each bit of typeNum must be set in num, and extra bits in num are
  // ignored.
  if (typeNum < (1 << k_n_num_bit)) return (typeNum & ~num) == 0;
  return num == typeNum;
}

bool Setting::n_is(int typeNum, std::span<const int> nums) {
  for (std::size_t i = nums.size(); i-- > 0;)
    if (!n_is(typeNum, nums[i])) return false;
  return true;
}

// The depth is raised before the checks because the destructor lowers it even for a refused list.
// Depth starts at 0, so searches use arrays 1 to 4.
ScratchList::ScratchList() {
  const int depth = ++Setting::tmp_vsId;
  if (depth >= Setting::k_m_arr_n) {
    EngineLog::error("cell searches nested " + std::to_string(depth) + " deep; only " +
                     std::to_string(Setting::k_m_arr_n - 1) +
                     " levels have a scratch list, so this search yields no cells");
    return;
  }
  if (depth < 1) return;  // the depth was corrupted below zero; refuse rather than index it
  arr_ = Setting::k_m_arrs[static_cast<std::size_t>(depth)];
  ok_ = true;
}

int ScratchList::clampLen(int len) const { return std::clamp(len, 0, capacity()); }

int ScratchList::finish() {
  if (dropped_ > 0)
    EngineLog::warn("cell list longer than the scratch list (" + std::to_string(capacity()) +
                    " cells); " + std::to_string(dropped_) + " cells dropped");
  // m_arr views the array without copying it, so the next list at the same depth overwrites the
  // result.
  Setting::m_arr = arr_;
  return count_;
}

}  // namespace uc
