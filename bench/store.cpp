// The save store and global variables. A durable write costs a disk sync; the
// reads and the in-memory variables should cost little and allocate little.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "alloc_count.h"
#include "engine/save_file.h"
#include "store/all.h"
#include "store/qav_log.h"
#include "store/qav_save.h"

namespace uc {
namespace {

using bench::AllocCounter;
namespace fs = std::filesystem;

// A save folder of this process's own, on the ordinary temp disk, removed at exit.
struct SaveDir {
  fs::path dir = fs::temp_directory_path() / ("uc_bench_store_" + std::to_string(getpid()));
  SaveDir() {
    fs::remove_all(dir);
    fs::create_directories(dir);
    SaveFile::setDirectory(dir);
  }
  ~SaveDir() {
    SaveFile::setDirectory({});
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};
void saveDir() { static SaveDir d; }

void BM_SaveIntDurable(benchmark::State& state) {
  saveDir();
  int v = 0;
  AllocCounter count(state);
  for (auto _ : state) benchmark::DoNotOptimize(QavSave::iset("lv", ++v));
}
BENCHMARK(BM_SaveIntDurable)->Unit(benchmark::kMicrosecond);

void BM_SaveIntRead(benchmark::State& state) {
  saveDir();
  QavSave::iset("lv", 5);
  AllocCounter count(state);
  for (auto _ : state) benchmark::DoNotOptimize(QavSave::iget("lv", 1));
}
BENCHMARK(BM_SaveIntRead);

void BM_SaveGroupOf16(benchmark::State& state) {
  saveDir();
  QavSave::setDatasSave("bench", {"hp", "lv"}, {"atk"}, {"name"});
  DataArr group;
  for (int i = 0; i < 16; ++i) {
    group.push_back(std::make_shared<Data>());
    group.back()->_int("hp", i);
    group.back()->_int("lv", i);
    group.back()->_float("atk", 0.5f * static_cast<float>(i));
    group.back()->_string("name", "兵" + std::to_string(i));
  }
  for (auto _ : state) {
    QavSave::dsets("bench", group);
    benchmark::DoNotOptimize(QavSave::dgets("bench"));
  }
}
BENCHMARK(BM_SaveGroupOf16)->Unit(benchmark::kMicrosecond);

void BM_GlobalIntSetWithWatchers(benchmark::State& state) {
  int seen = 0;
  _all::_int("bench", 0);
  _all::_int("bench", Fun_int([&](int v) { seen += v; }));
  for (int i = 0; i < 4; ++i) _all::_int_addFun("bench", [&](int v) { seen ^= v; });
  int v = 0;
  AllocCounter count(state);
  for (auto _ : state) benchmark::DoNotOptimize(_all::_int("bench", ++v));
  benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_GlobalIntSetWithWatchers);

void BM_LogLine(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(Log::getColorStr("Board touchOn", {3, "a", 2.5f}));
  }
}
BENCHMARK(BM_LogLine);

}  // namespace
}  // namespace uc

BENCHMARK_MAIN();
