// Registry queries and property shortcuts: the calls the game makes on every tap
// and every frame. "allocs" counts heap allocations per iteration (alloc_count.h).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "alloc_count.h"
#include "engine/headless.h"
#include "scene/qav.h"
#include "scene/qav_node.h"

namespace uc {
namespace {

using bench::AllocCounter;

// A canvas of 200 keys, one element each with a text and an image.
struct Board {
  // Assets in a folder of this process's own.
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("uc_bench_scene_" + std::to_string(::getpid()));
  HeadlessHost host{root};
  UiObject canvas{"Canvas"};
  Board() {
    std::filesystem::create_directories(root / "ui");
    std::ofstream(root / "ui" / "star.png") << "png";
    QavNode::clearMaps();
    for (int i = 0; i < 200; ++i) {
      UiObject& o = canvas.createChild("_cell" + std::to_string(i));
      o.add<UiText>();
      o.add<UiImage>();
      QavNode::_mapAdd("cell" + std::to_string(i), o);
    }
  }
  ~Board() { std::filesystem::remove_all(root); }
};

Board& board() {
  static Board b;
  return b;
}

void BM_KeyQueryThreeValues(benchmark::State& state) {
  board();
  bool on = false;
  AllocCounter count(state);
  for (auto _ : state) {
    on = !on;
    benchmark::DoNotOptimize(&qav::_node("cell117", on, "hi", Vec3{1, 2, 0}));
  }
}
BENCHMARK(BM_KeyQueryThreeValues);

void BM_KeyQueryFloatText(benchmark::State& state) {
  board();
  float f = 0;
  AllocCounter count(state);
  for (auto _ : state) benchmark::DoNotOptimize(&qav::_node("cell117", f += 0.25f));
}
BENCHMARK(BM_KeyQueryFloatText);

void BM_PathShortcut(benchmark::State& state) {
  board();
  float x = 0;
  AllocCounter count(state);
  for (auto _ : state) qav::_posBy("cell42", x += 1, 1);
}
BENCHMARK(BM_PathShortcut);

void BM_OperationShortcutThroughQuery(benchmark::State& state) {
  board();
  AllocCounter count(state);
  for (auto _ : state) qav::_node("cell42", qav::_posBy(1, 1), qav::_opacitys(0.5f));
}
BENCHMARK(BM_OperationShortcutThroughQuery);

void BM_OpacityCachedGroup(benchmark::State& state) {
  board();
  float a = 0;
  AllocCounter count(state);
  for (auto _ : state) qav::_opacity("cell7", a = 1 - a);
}
BENCHMARK(BM_OpacityCachedGroup);

// No sprite cache, as designed: every call asks the file system.
void BM_SpriteLookup(benchmark::State& state) {
  board();
  AllocCounter count(state);
  for (auto _ : state) qav::_sprite("cell3", "ui/star");
}
BENCHMARK(BM_SpriteLookup);

}  // namespace
}  // namespace uc

BENCHMARK_MAIN();
