// Board geometry, the packed cell index, the number code and the scratch lists
// through which cell searches return their cells without allocating.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "engine/math.h"
#include "model/grid_codes.h"

namespace uc {

class Data;

struct Setting {
  static int m_w;     // columns (x)
  static int m_h;     // rows (y)
  static float m_wd;  // cell width in the board container's local units
  static float m_hd;  // cell height
  // Bits of the x part of a packed index; also the entity grid's row capacity.
  static constexpr int m_n = 15;
  static constexpr int k_m_arr_n = 5;
  static std::string m_pool;
  static constexpr int k_n_bit = grid::kIdBits;
  static int k_n_num_bit;  // shift of the count part: 9
  static constexpr int not_int = -2108211;
  static constexpr int not_v = -427121;
  // Returned by entity-grid reads outside the grid. Never destroyed, so grids torn
  // down at exit can still compare against it.
  static Data& not_data;
  static constexpr Vec2 not_vec2{-224312.0f, 763122.9375f};
  // Every valid cell in run order: bottom row first, x ascending.
  static std::vector<int> k_m_runArr;
  // Cell centres in the board container's local space, [x][y].
  static std::vector<std::vector<Vec3>> m_posmap;
  static constexpr int m_mod1 = 1 << m_n;
  static constexpr int m_mod = m_mod1 - 1;
  static int k_m_max;      // m_h << 15, one past the largest valid index
  static int k_m_arr_len;  // (m_w + 2) * (m_h + 2)
  // The scratch arrays; created by the first init with its k_m_arr_len and kept.
  static std::array<std::vector<int>, k_m_arr_n> k_m_arrs;
  static int tmp_vsId;  // depth of the scratch stack
  // The cell list of the last list-producing call; read entries 0 to count - 1.
  static std::span<int> m_arr;
  static constexpr int n_mod_id = grid::kIdMask;

  // Largest grid the packed index can name while the right neighbour of the last
  // column still falls outside the grid (its x part must be able to equal m_w).
  static constexpr int kMaxW = m_mod;
  static constexpr int kMaxH = 65535;

  static bool m_in(int v) { return v >= 0 && v < k_m_max && (v & m_mod) < m_w; }
  static bool m_in(int x, int y) { return x >= 0 && x < m_w && y >= 0 && y < m_h; }
  static int m_x(int v) { return v & m_mod; }
  static int m_y(int v) { return v >> m_n; }

  // Calls fun(v) for every valid cell in run order. The count is read once; an init
  // from inside fun (a resize) ends the walk at the new grid's end.
  template <class F>
  static void m_run(F&& fun) {
    const std::size_t n = k_m_runArr.size();
    for (std::size_t i = 0; i < n && i < k_m_runArr.size(); ++i) fun(k_m_runArr[i]);
  }

  // Neighbours of v (the valid ones, in grid::kNeighbourOrder) into m_arr; the count.
  // An invalid v yields 0 and leaves m_arr as it was.
  static int m_on(int v);

  static bool n_is(int typeNum, int num);
  // Every element passes, tested from the last to the first; true when empty.
  static bool n_is(int typeNum, std::span<const int> nums);
  static bool n_is(int typeNum, std::initializer_list<int> nums) {
    return n_is(typeNum, std::span<const int>(nums.begin(), nums.size()));
  }
  static int n_id(int num) { return grid::codeId(num); }
  static int n_num(int num) { return grid::codeCount(num); }
  static int n_add(int num, int addNum) { return grid::codeAdd(num, addNum); }
  static int n_sub(int num, int addNum) { return grid::codeSub(num, addNum); }

  // (Re)computes the geometry from m_w, m_h, m_wd and m_hd.
  static void init();
};

// One list-producing call's place on the scratch stack: raises the depth for its
// lifetime (so searches made from its callbacks use a deeper array) and lowers it
// when done, whatever path the call leaves by.
//
// Two limits are not part of the game's contract and are handled here rather than
// left to corrupt memory: nesting deeper than the scratch arrays makes the call
// produce nothing (an error is logged), and a list longer than a scratch array keeps
// its first entries and drops the rest (a warning is logged).
class ScratchList {
 public:
  ScratchList();
  ~ScratchList() { --Setting::tmp_vsId; }
  ScratchList(const ScratchList&) = delete;
  ScratchList& operator=(const ScratchList&) = delete;

  // False when nested too deep: the call must produce nothing.
  bool ok() const { return ok_; }
  int capacity() const { return static_cast<int>(arr_.size()); }
  // The input of a "len" form: entries 0 to len - 1 of this depth's array.
  int clampLen(int len) const;
  void push(int v) {
    if (count_ < capacity())
      arr_[static_cast<std::size_t>(count_++)] = v;
    else
      ++dropped_;
  }
  int& at(int i) { return arr_[static_cast<std::size_t>(i)]; }
  std::span<int> array() const { return arr_; }
  int count() const { return count_; }
  void setCount(int n) { count_ = n; }
  // Publishes the list as m_arr and returns its count.
  int finish();

 private:
  std::span<int> arr_;
  int count_ = 0;
  int dropped_ = 0;
  bool ok_ = false;
};

// The in-place filter of the searches: from the last entry down, an entry failing
// `keep` is replaced by the entry at the new count. Returns the new count.
template <class Keep>
int filterInPlace(std::span<int> arr, int count, Keep&& keep) {
  for (int i = count - 1; i >= 0; --i) {
    if (!keep(arr[static_cast<std::size_t>(i)])) {
      --count;
      arr[static_cast<std::size_t>(i)] = arr[static_cast<std::size_t>(count)];
    }
  }
  return count;
}

// The grids' shuffle from its one draw `a` (0..21540): swaps every cell of `run`
// from the last down with one before it, so every value leaves its cell.
template <class Swap>
void shuffleCycle(int a, std::span<const int> run, Swap&& swap) {
  for (std::size_t i = run.size(); i-- > 1;) {
    a = (a * 13 + 1) % 21541;
    const auto j = static_cast<std::size_t>(a) % i;
    swap(run[i], run[j]);
  }
}

}  // namespace uc
