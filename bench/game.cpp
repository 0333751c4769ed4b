// The board's two hot paths: setting a level up on the pooled blocks and answering a
// wrong tap. "allocs" counts heap allocations per run of the timed part only.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "alloc_count.h"
#include "engine/headless.h"
#include "frame/game_rand.h"
#include "frame/qav_main.h"
#include "game/level_rules.h"
#include "game/zada.h"
#include "scene/qav.h"
#include "store/qav_save.h"

namespace uc {
namespace {

// The game scene, started headless on level 1 with saves in a scratch folder.
struct Game {
  std::filesystem::path saves = scratchSaves();
  HeadlessHost host{UC_BENCH_ASSETS};
  Zada* board = nullptr;
  static std::filesystem::path scratchSaves() {
    auto dir =
        std::filesystem::temp_directory_path() / ("uc_bench_game_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("UC_SAVE_DIR", dir.c_str(), 1);
    return dir;
  }
  ~Game() {
    std::error_code ec;
    std::filesystem::remove_all(saves, ec);
  }
  Game() {
    host.engine().start("game");
    host.run(1);
    board = Setting::_main;
  }
  // Finishes every timeline and typing effect in one long frame.
  void settle() {
    const float step = host.stepSeconds();
    host.setStep(10);
    host.run(1);
    host.setStep(step);
  }
};

Game& game() {
  static Game g;
  return g;
}

// Times `run` alone: `prep` before it and the settling frame after it are not timed,
// and only the timed part's allocations count.
template <class Prep, class Run>
void timedRuns(benchmark::State& state, Game& g, Prep&& prep, Run&& run) {
  long allocs = 0;
  for (auto _ : state) {
    prep();
    const long before = bench::allocCount();
    run();
    allocs += bench::allocCount() - before;
    state.PauseTiming();
    g.settle();
    state.ResumeTiming();
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
}

void BM_LevelSetUp(benchmark::State& state) {
  Game& g = game();
  if (!g.board) {
    state.SkipWithError("the game scene did not start");
    return;
  }
  Setting::m_w = Setting::m_h = 4;
  Setting::init();
  g.board->atkNum = 3;
  g.board->resetLevel1();
  g.settle();
  timedRuns(
      state, g, [] {}, [&] { g.board->resetLevel(); });
}
BENCHMARK(BM_LevelSetUp);

void BM_Tap(benchmark::State& state) {
  Game& g = game();
  if (!g.board) {
    state.SkipWithError("the game scene did not start");
    return;
  }
  g.board->resetLevel();
  g.settle();
  // A cell that is neither the undercover nor the magician, and a generator state
  // whose next wrong tap there is an excuse.
  int cell = 0;
  Setting::m_run([&](int v) {
    if (v != g.board->v_zada && v != g.board->v_zadaAtk) cell = v;
  });
  std::int32_t excuse = 0;
  for (std::int32_t s = 0; s < 28761; ++s) {
    std::int32_t t = s;
    if (rules::drawWrongTap(t, cell, g.board->v_zada, Setting::m_w, Setting::m_h).kind ==
        rules::TapKind::Excuse) {
      excuse = s;
      break;
    }
  }
  const Vec3 at = g.board->map->GetPos_(cell);
  timedRuns(
      state, g, [&] { qav::_randNum = excuse; },
      [&] { benchmark::DoNotOptimize(g.board->touchOn(nullptr, at)); });
}
BENCHMARK(BM_Tap);

// What the keyboard focus or a listening screen reader costs a frame whose scene
// changed: gathering the reachable targets (the strip's buttons and every cell, each
// hit-tested against the registered elements) with their names.
void BM_AccessTargets(benchmark::State& state) {
  Game& g = game();
  if (!g.board || !QavMain::_qavMain) {
    state.SkipWithError("the game scene did not start");
    return;
  }
  Setting::m_w = Setting::m_h = 3;
  Setting::init();
  g.board->resetLevel1();
  g.settle();
  std::size_t n = 0;
  const long before = bench::allocCount();
  for (auto _ : state) {
    auto items = QavMain::_qavMain->reachable();
    n = items.size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["targets"] = static_cast<double>(n);
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(bench::allocCount() - before),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AccessTargets);

}  // namespace
}  // namespace uc

BENCHMARK_MAIN();
