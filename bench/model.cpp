// Board-model searches and entity writes. Each benchmark reports its heap
// allocations per iteration as "allocs", counted by the replacement of the global
// allocation functions (alloc_count.h); the searches must report 0.
#include <benchmark/benchmark.h>

#include "alloc_count.h"
#include "model/data.h"
#include "model/map_int.h"
#include "model/setting.h"
#include "scene/qav.h"

namespace uc {
namespace {

using bench::AllocCounter;

// A 4 x 4 board whose cells hold ids 0 to 3 in turn, one of them flagged.
MapInt& board4() {
  Setting::m_w = 4;
  Setting::m_h = 4;
  Setting::init();
  static MapInt m;
  static bool filled = false;
  if (!filled) {
    int i = 0;
    Setting::m_run([&](int v) { m._set(i++ % 4, v); });
    m._set(1 + grid::kFlag, 32769 + 1);
    filled = true;
  }
  return m;
}

void BM_NeighbourFilter(benchmark::State& state) {
  MapInt& m = board4();
  const int cells[] = {0, 32769, 65538, 98307};  // a corner, inner cells, the far corner
  int k = 0, picked = 0;
  AllocCounter count(state);
  for (auto _ : state) {
    int n = Setting::m_on(cells[k++ & 3]);
    n = m.find(1, n);  // keep the neighbours of id 1, in place
    if (n > 0) picked += Setting::m_arr[static_cast<std::size_t>(qav::_rand(n))];
    benchmark::DoNotOptimize(picked);
  }
}
BENCHMARK(BM_NeighbourFilter);

void BM_NeighbourFilterPredicates(benchmark::State& state) {
  MapInt& m = board4();
  int picked = 0;
  AllocCounter count(state);
  for (auto _ : state) {
    int n = Setting::m_on(32769);
    n = m.find(
        n, [&](int v) { return !m._is(256, v); }, [&](int code, int) { return code >= 0; });
    if (n > 0) picked += Setting::m_arr[static_cast<std::size_t>(qav::_rand(n))];
    benchmark::DoNotOptimize(picked);
  }
}
BENCHMARK(BM_NeighbourFilterPredicates);

void BM_IntGridFindAll(benchmark::State& state) {
  MapInt& m = board4();
  int total = 0;
  AllocCounter count(state);
  for (auto _ : state) {
    total += m.find([](int code, int) { return Setting::n_id(code) == 2; });
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_IntGridFindAll);

void BM_EntitySet(benchmark::State& state) {
  UiObject root("cell");
  UiObject& num = root.createChild("num");
  num.add<UiText>();
  Data d;
  d.map["num"].add(num);
  int seen = 0;
  d._int("num", [&](int v) { seen += v; });
  d._int_addFun("num", [&](int v) { seen -= v; });
  int i = 0;
  AllocCounter count(state);
  for (auto _ : state) {
    d._int("num", i++ & 1023);
    benchmark::DoNotOptimize(seen);
  }
}
BENCHMARK(BM_EntitySet);

}  // namespace
}  // namespace uc

BENCHMARK_MAIN();
