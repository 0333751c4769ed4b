#include "game/level_analysis.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "model/grid_codes.h"

namespace uc::rules {

namespace {

// Max flow (Dinic) on fixed arrays sized for the largest board: the analyser runs once
// per cell of every level the dump prints, so it allocates nothing.
class FlowNet {
 public:
  static constexpr int kNodes = 2 * kMaxAnalysedCells + 2;
  // Source and sink arcs for every cell, four neighbour arcs, each with its reverse.
  static constexpr int kArcs = 2 * (2 * kMaxAnalysedCells + 4 * kMaxAnalysedCells);

  void reset(int nodes) {
    nodes_ = nodes;
    arcs_ = 0;
    std::fill_n(head_.begin(), nodes, -1);
  }

  void arc(int from, int to, int cap) {
    add(from, to, cap);
    add(to, from, 0);
  }

  int maxFlow(int s, int t) {
    int flow = 0;
    while (layer(s, t)) {
      std::copy_n(head_.begin(), nodes_, iter_.begin());
      while (const int f = push(s, t, kUnbounded)) flow += f;
    }
    return flow;
  }

 private:
  static constexpr int kUnbounded = 0x7fffffff;

  void add(int from, int to, int cap) {
    to_[arcs_] = to;
    cap_[arcs_] = cap;
    next_[arcs_] = head_[from];
    head_[from] = arcs_++;
  }

  // Breadth-first distances from s over arcs with room left; false when t is cut off.
  bool layer(int s, int t) {
    std::fill_n(level_.begin(), nodes_, -1);
    int queue[kNodes];
    int read = 0, write = 0;
    level_[s] = 0;
    queue[write++] = s;
    while (read < write) {
      const int v = queue[read++];
      for (int a = head_[v]; a >= 0; a = next_[a]) {
        if (cap_[a] > 0 && level_[to_[a]] < 0) {
          level_[to_[a]] = level_[v] + 1;
          queue[write++] = to_[a];
        }
      }
    }
    return level_[t] >= 0;
  }

  // One augmenting path along the layers, at most `limit`; paths are at most kNodes
  // long, so the recursion stays shallow.
  int push(int v, int t, int limit) {
    if (v == t) return limit;
    for (int& a = iter_[v]; a >= 0; a = next_[a]) {
      const int u = to_[a];
      if (cap_[a] <= 0 || level_[u] != level_[v] + 1) continue;
      if (const int f = push(u, t, std::min(limit, cap_[a]))) {
        cap_[a] -= f;
        cap_[a ^ 1] += f;
        return f;
      }
    }
    return 0;
  }

  int nodes_ = 0, arcs_ = 0;
  // Filled as the net is built; left uninitialised so a fresh net costs nothing.
  std::array<int, kNodes> head_, iter_, level_;
  std::array<int, kArcs> to_, next_, cap_;
};

// What the player sees, with each cell's neighbours split by camp.
struct Shown {
  int cells = 0;
  int passes = 0;
  std::int64_t total = 0;  // the sum of the counts
  std::array<int, kMaxAnalysedCells> count{};
  // Neighbours of the other camp (whom an ordinary cell attacks) and of its own (whom
  // the undercover attacks).
  std::array<std::array<int, 4>, kMaxAnalysedCells> other{}, same{};
  std::array<int, kMaxAnalysedCells> otherN{}, sameN{};
};

bool readBoard(std::span<const int> codes, int w, int h, int passes, Shown& b) {
  if (w < 1 || h < 1 || passes < 1 || w > kMaxAnalysedCells || h > kMaxAnalysedCells ||
      w * h > kMaxAnalysedCells || codes.size() != static_cast<std::size_t>(w * h))
    return false;
  b.cells = w * h;
  b.passes = passes;
  for (int i = 0; i < b.cells; ++i) {
    const int code = codes[static_cast<std::size_t>(i)];
    if (code < 0) return false;
    b.count[i] = grid::codeCount(code);
    b.total += b.count[i];
    grid::forNeighbours(i % w, i / w, w, h, [&](int x, int y) {
      const int j = x + y * w;
      if (grid::codeId(codes[static_cast<std::size_t>(j)]) == grid::codeId(code))
        b.same[i][b.sameN[i]++] = j;
      else
        b.other[i][b.otherN[i]++] = j;
    });
  }
  return true;
}

// Attackers send exactly `passes` attacks each (none without a target); the counts
// are what the cells take in. Every attack can go to any eligible neighbour in any
// pass, since camps never change, so the counts fit iff a flow from the attackers to
// the cells meets every count.
bool fits(const Shown& b, int u, FlowNet& net) {
  const auto targets = [&](int i) -> const std::array<int, 4>& {
    return i == u ? b.same[i] : b.other[i];
  };
  const auto targetsN = [&](int i) { return i == u ? b.sameN[i] : b.otherN[i]; };

  std::int64_t sent = 0;
  for (int i = 0; i < b.cells; ++i)
    if (targetsN(i) > 0) sent += b.passes;
  if (sent != b.total) return false;
  if (sent == 0) return true;
  // From here every capacity is at most the total, which the counts bound.

  // Two cheap necessary conditions turn most wrong cells away before the flow: every
  // sender has a target that was hit, and no cell was hit more often than its
  // attackers can.
  std::array<int, kMaxAnalysedCells> reach{};
  for (int i = 0; i < b.cells; ++i) {
    const int n = targetsN(i);
    const auto& t = targets(i);
    bool hit = n == 0;
    for (int k = 0; k < n; ++k) {
      reach[t[k]] += b.passes;
      hit = hit || b.count[t[k]] > 0;
    }
    if (!hit) return false;
  }
  for (int i = 0; i < b.cells; ++i)
    if (b.count[i] > reach[i]) return false;

  const int source = 0, sink = 1;
  const auto sender = [](int i) { return 2 + i; };
  const auto taker = [&](int i) { return 2 + b.cells + i; };
  net.reset(2 + 2 * b.cells);
  for (int i = 0; i < b.cells; ++i) {
    const int n = targetsN(i);
    if (n == 0) continue;
    net.arc(source, sender(i), b.passes);
    const auto& t = targets(i);
    for (int k = 0; k < n; ++k) net.arc(sender(i), taker(t[k]), b.passes);
  }
  for (int i = 0; i < b.cells; ++i)
    if (b.count[i] > 0) net.arc(taker(i), sink, b.count[i]);
  return net.maxFlow(source, sink) == b.total;
}

}  // namespace

bool couldBeUndercover(std::span<const int> codes, int w, int h, int passes, int u) {
  Shown b;
  if (!readBoard(codes, w, h, passes, b) || u < 0 || u >= b.cells) return false;
  FlowNet net;
  return fits(b, u, net);
}

int candidates(std::span<const int> codes, int w, int h, int passes) {
  Shown b;
  if (!readBoard(codes, w, h, passes, b)) return -1;
  FlowNet net;
  int n = 0;
  for (int u = 0; u < b.cells; ++u) n += fits(b, u, net) ? 1 : 0;
  return n;
}

int candidates(const LevelSetup& s) { return candidates(s.codes, s.w, s.h, s.passes); }

std::uint64_t candidateCells(std::span<const int> codes, int w, int h, int passes) {
  Shown b;
  if (!readBoard(codes, w, h, passes, b)) return 0;
  FlowNet net;
  std::uint64_t mask = 0;
  for (int u = 0; u < b.cells; ++u)
    if (fits(b, u, net)) mask |= std::uint64_t{1} << u;
  return mask;
}

std::uint64_t candidateCells(const LevelSetup& s) {
  return candidateCells(s.codes, s.w, s.h, s.passes);
}

std::string cluesNote(const LevelSetup& s) {
  const int n = candidates(s);
  return n > 1 ? "这一关线索指向 " + std::to_string(n) + " 人" : std::string();
}

}  // namespace uc::rules
