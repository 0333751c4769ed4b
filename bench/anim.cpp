// Timeline costs: one driver step with 800 (a busy scene) or 100,000 (far past what
// fits in the caches) eased moves running mid-curve, beside tweeny and a hand-written
// floor doing the same moves, and building and starting a four-step timeline, with its
// heap allocations.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#ifdef UC_HAVE_TWEENY
#include <tweeny/tweeny.h>
#endif

#include "alloc_count.h"
#include "anim/qav_ease.h"
#include "anim/tween.h"
#include "engine/log.h"
#include "engine/object.h"
#include "frame/qav_main.h"
#include "peers.h"

namespace uc {
namespace {

struct Scene {
  UiObject cam{"Main Camera"};
  UiObject root{"root"};
  QavMain* driver = nullptr;
  Scene() {
    driver = &cam.add<QavMain>();
    QavMain::_qavMain = driver;
  }
  ~Scene() { QavMain::_qavMain = nullptr; }
};

// The live tweens of a run: its argument.
int tweens(const benchmark::State& state) { return static_cast<int>(state.range(0)); }
constexpr float kFrame = 1.0f / 60.0f;
// Every tween lasts 2 s and is held between 0.5 s and 1.5 s of it (a quarter to three
// quarters of the curve): each measured update is mid-curve and writes a new value.
constexpr float kDuration = 2.0f, kFrom = 0.5f;
constexpr int kFramesPerRound = 60;

void perTween(benchmark::State& state) {
  state.counters["per_tween"] = benchmark::Counter(
      tweens(state), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One frame of each contender, out of line so callgrind can count a frame's
// instructions: --toggle-collect='*oursFrame*' (or tweenyFrame, floorFrame; a pattern
// that also matches the benchmark's own name counts its set-up too), then divide by
// the calls and by the updates a call (the run's argument).
[[gnu::noinline]] void oursFrame(QavMain& driver) { driver.funStep(kFrame); }

// Timelines, each one eased move (x and y by `_posBy`; x alone by `_xBy` in the
// _X forms), stepped by the scene's driver.
template <bool kTwoAxes>
void frameStep(benchmark::State& state) {
  Scene s;
  const int n = tweens(state);
  std::vector<std::shared_ptr<Zt>> zts;
  for (int i = 0; i < n; ++i) {
    UiRect& r = s.root.createChild("e").rect();
    zts.push_back(Tween::_tween(&r, {kTwoAxes ? Tween::_posBy("-1", kDuration, 800, 0)
                                              : Tween::_xBy("-1", kDuration, 800)}));
  }
  if (s.driver->funNum != n) state.SkipWithError("not all timelines registered");
  int frame = kFramesPerRound;
  for (auto _ : state) {
    if (frame++ == kFramesPerRound) {
      state.PauseTiming();
      for (auto& z : zts) z->runTime = kFrom;
      frame = 1;
      state.ResumeTiming();
    }
    oursFrame(*s.driver);
    benchmark::ClobberMemory();
  }
  if (s.driver->funNum != n) state.SkipWithError("a timeline ended while measured");
  perTween(state);
}
// The counts every contender runs at.
void counts(benchmark::internal::Benchmark* b) { b->Arg(800)->Arg(100000); }
void BM_FrameStep(benchmark::State& state) { frameStep<true>(state); }
void BM_FrameStep_X(benchmark::State& state) { frameStep<false>(state); }
BENCHMARK(BM_FrameStep)->Apply(counts);
BENCHMARK(BM_FrameStep_X)->Apply(counts);

#ifdef UC_HAVE_TWEENY
// Peer: tweeny (Debian's libtweeny-dev), one tween per element of the values our
// move writes (x and y, or x alone), stepped by progress and written to the element.
template <bool kTwoAxes>
struct TweenyItem {
  UiRect* r;
  std::conditional_t<kTwoAxes, tweeny::tween<float, float>, tweeny::tween<float>> t;
};
template <bool kTwoAxes>
[[gnu::noinline]] void tweenyFrame(std::vector<TweenyItem<kTwoAxes>>& items, float dp) {
  for (auto& it : items) {
    Vec3 v = it.r->localPosition();
    if constexpr (kTwoAxes) {
      const auto& xy = it.t.step(dp);
      v.x = xy[0];
      v.y = xy[1];
    } else {
      v.x = it.t.step(dp);
    }
    it.r->setLocalPosition(v);
  }
}
template <bool kTwoAxes>
void tweenyStep(benchmark::State& state) {
  Scene s;
  using Item = TweenyItem<kTwoAxes>;
  std::vector<Item> items;
  for (int i = 0; i < tweens(state); ++i) {
    UiRect& r = s.root.createChild("e").rect();
    const Vec3 p = r.localPosition();
    if constexpr (kTwoAxes)
      items.push_back({&r, tweeny::from(p.x, p.y)
                               .to(p.x + 800, p.y)
                               .during(2000)
                               .via(tweeny::easing::sinusoidalOut)});
    else
      items.push_back(
          {&r, tweeny::from(p.x).to(p.x + 800).during(2000).via(tweeny::easing::sinusoidalOut)});
  }
  const float dp = kFrame / kDuration;
  int frame = kFramesPerRound;
  for (auto _ : state) {
    if (frame++ == kFramesPerRound) {
      state.PauseTiming();
      for (auto& it : items) it.t.seek(kFrom / kDuration, true);
      frame = 1;
      state.ResumeTiming();
    }
    tweenyFrame(items, dp);
    benchmark::ClobberMemory();
  }
  perTween(state);
}
void BM_TweenyStep(benchmark::State& state) { tweenyStep<true>(state); }
void BM_TweenyStep_X(benchmark::State& state) { tweenyStep<false>(state); }
BENCHMARK(BM_TweenyStep)->Apply(counts);
BENCHMARK(BM_TweenyStep_X)->Apply(counts);
#endif

// Floor: a plain record per step, the same double-precision curve and the same
// components written, in one loop.
struct FloorItem {
  UiRect* r;
  float oriX, oriY, byX, byY, d, t;
};
template <bool kTwoAxes>
[[gnu::noinline]] void floorFrame(std::vector<FloorItem>& items) {
  for (auto& it : items) {
    it.t += kFrame;
    const float k = it.t >= it.d ? 1.0f : QavEase::SineEaseOut(it.t / it.d);
    Vec3 v = it.r->localPosition();
    v.x = k * it.byX + it.oriX;
    if constexpr (kTwoAxes) v.y = k * it.byY + it.oriY;
    it.r->setLocalPosition(v);
  }
}
template <bool kTwoAxes>
void floorStep(benchmark::State& state) {
  Scene s;
  using Item = FloorItem;
  std::vector<Item> items;
  for (int i = 0; i < tweens(state); ++i) {
    UiRect& r = s.root.createChild("e").rect();
    const Vec3 p = r.localPosition();
    items.push_back({&r, p.x, p.y, 800, 0, kDuration, 0});
  }
  int frame = kFramesPerRound;
  for (auto _ : state) {
    if (frame++ == kFramesPerRound) {
      state.PauseTiming();
      for (auto& it : items) it.t = kFrom;
      frame = 1;
      state.ResumeTiming();
    }
    floorFrame<kTwoAxes>(items);
    benchmark::ClobberMemory();
  }
  perTween(state);
}
void BM_FloorStep(benchmark::State& state) { floorStep<true>(state); }
void BM_FloorStep_X(benchmark::State& state) { floorStep<false>(state); }
BENCHMARK(BM_FloorStep)->Apply(counts);
BENCHMARK(BM_FloorStep_X)->Apply(counts);

void BM_TimelineBuild(benchmark::State& state) {
  Scene s;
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

int main(int argc, char** argv) {
  std::vector<uc::bench::PeerPair> pairs;
  for (const char* n : {"/800", "/100000"})
    for (const char* axes : {"", "_X"})
      for (const char* peer : {"BM_TweenyStep", "BM_FloorStep"})
        pairs.push_back({std::string("BM_FrameStep") + axes + n, peer + std::string(axes) + n});
  return uc::bench::runWithPeers(argc, argv, std::move(pairs));
}
