// Timeline costs: one driver step with 800 eased moves running, and building and
// starting a four-step timeline, with its heap allocations.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "alloc_count.h"
#include "anim/tween.h"
#include "engine/log.h"
#include "engine/object.h"
#include "frame/qav_main.h"

namespace uc {
namespace {

struct Scene800 {
  UiObject cam{"Main Camera"};
  UiObject root{"root"};
  QavMain* driver = nullptr;
  Scene800() {
    driver = &cam.add<QavMain>();
    QavMain::_qavMain = driver;
  }
  ~Scene800() { QavMain::_qavMain = nullptr; }
};

void BM_FrameStep800(benchmark::State& state) {
  Scene800 s;
  constexpr int kTweens = 800;
  std::vector<std::shared_ptr<Zt>> zts;
  for (int i = 0; i < kTweens; ++i) {
    UiRect& r = s.root.createChild("e").rect();
    // Long enough never to end while measured.
    zts.push_back(Tween::_tween(&r, {Tween::_posBy("-1", 1.0e6f, 800, 0)}));
  }
  if (s.driver->funNum != kTweens) state.SkipWithError("not all timelines registered");
  for (auto _ : state) {
    s.driver->funStep(1.0f / 60.0f);
    benchmark::ClobberMemory();
  }
  state.counters["per_frame"] = benchmark::Counter(
      1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["per_tween"] = benchmark::Counter(
      kTweens, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameStep800);

void BM_TimelineBuild(benchmark::State& state) {
  Scene800 s;
  UiRect& r = s.root.createChild("block").rect();
  int called = 0;
  long allocs = 0;
  for (auto _ : state) {
    const long before = bench::allocCount();
    auto zt =
        Tween::_tween(&r, {Tween::_scale("-1", 0.1f, 1.3f, 1.3f), Tween::_scale("-1", 0.2f, 1, 1),
                           0.75f, Tween::_tw([&called] { ++called; })});
    allocs += bench::allocCount() - before;
    benchmark::DoNotOptimize(zt.get());
    // Dropped again so the driver never fills up; teardown is part of the cost.
    s.driver->funs[0] = nullptr;
    s.driver->funNum = 0;
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TimelineBuild);

}  // namespace
}  // namespace uc

BENCHMARK_MAIN();
