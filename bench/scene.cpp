// Registry queries and property shortcuts: the calls the game makes on every tap
// and every frame; and reading, checking and registering a scene of many sibling
// elements, whose cost must grow with the element count, not its square. "allocs"
// counts heap allocations per iteration (alloc_count.h).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "alloc_count.h"
#include "engine/headless.h"
#include "scene/qav.h"
#include "scene/qav_node.h"
#ifdef UC_BENCH_SCENE_CHECK
#include "shell/scene_check.h"
#endif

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

// A scene whose canvas holds n sibling elements, each a key with an image, one in
// ten naming another by path (the reader resolves it after the tree is built).
std::string siblingScene(int n) {
  std::string s =
      "{\"roots\": [{\"name\": \"Main Camera\"}, {\"name\": \"Canvas\", \"components\": "
      "[{\"type\": \"Canvas\"}], \"children\": [";
  for (int i = 0; i < n; ++i) {
    if (i) s += ", ";
    s += "{\"name\": \"_e" + std::to_string(i) +
         "\", \"rect\": {\"sizeDelta\": [10, 10]}, \"components\": [{\"type\": \"Image\"}";
    if (i % 10 == 9)
      s += ", {\"type\": \"Dui1\", \"tran\": \"Canvas/_e" + std::to_string(n - 1 - i) + "\"}";
    s += "]}";
  }
  return s + "]}]}";
}

void siblingCounts(benchmark::internal::Benchmark* b) {
  for (int n : {25000, 50000, 100000, 200000}) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
}

void BM_SceneReadSiblings(benchmark::State& state) {
  const std::string text = siblingScene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    SceneFileResult r = readSceneText(text, "siblings.json", "siblings", -1);
    if (!r.scene) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(r.scene.get());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_SceneReadSiblings)->Apply(siblingCounts);

// The game's own scene, as the start of the game reads it.
void BM_SceneReadGame(benchmark::State& state) {
  std::ifstream in(std::filesystem::path(UC_BENCH_ASSETS) / "scenes" / "game.json",
                   std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  AllocCounter count(state);
  for (auto _ : state) {
    SceneFileResult r = readSceneText(text, "game.json", "game", 0);
    if (!r.scene) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(r.scene.get());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_SceneReadGame)->Unit(benchmark::kMicrosecond);

#ifdef UC_BENCH_SCENE_CHECK
void BM_SceneCheckSiblings(benchmark::State& state) {
  SceneFileResult r =
      readSceneText(siblingScene(static_cast<int>(state.range(0))), "s.json", "siblings", -1);
  if (!r.scene) return state.SkipWithError(r.error.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(checkScene(*r.scene, "s.json").keys.size());
}
BENCHMARK(BM_SceneCheckSiblings)->Apply(siblingCounts);
#endif

// The registry rebuild of a loaded scene (the load itself is not timed).
void BM_RegistryRebuildSiblings(benchmark::State& state) {
  const auto root =
      std::filesystem::temp_directory_path() / ("uc_bench_siblings_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "scenes");
  std::ofstream(root / "scenes" / "siblings.json")
      << siblingScene(static_cast<int>(state.range(0)));
  {
    HeadlessHost host{root};
    if (!host.engine().start("siblings")) {
      state.SkipWithError("the scene did not load");
    } else {
      for (auto _ : state) QavNode::init();
      state.counters["keys"] = static_cast<double>(QavNode::map.size());
    }
  }
  QavNode::clearMaps();
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_RegistryRebuildSiblings)->Apply(siblingCounts);

}  // namespace
}  // namespace uc

BENCHMARK_MAIN();
