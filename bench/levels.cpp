// The analyser and the level dump. "allocs" counts heap allocations per iteration
// (alloc_count.h): the analyser must report 0.
#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "alloc_count.h"
#include "app/level_report.h"
#include "app/levels_main.h"
#include "game/level_analysis.h"
#include "game/level_rules.h"

namespace uc {
namespace {

using bench::AllocCounter;

// Candidates of one level: a flow check per cell.
void BM_Candidates(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int passes = static_cast<int>(state.range(1));
  rules::LineOrder order = rules::tableOrder();
  const rules::LevelSetup s = rules::setUpLevel(1, size, passes, order);
  AllocCounter count(state);
  for (auto _ : state) benchmark::DoNotOptimize(rules::candidates(s));
  state.counters["candidates"] = rules::candidates(s);
}
BENCHMARK(BM_Candidates)->Args({4, 3})->Args({3, 1})->Args({2, 1})->Args({8, 3});

struct NullBuf : std::streambuf {
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  int overflow(int c) override { return traits_type::not_eof(c); }
};

// The whole dump of 1000 levels on the 3 x 3 board with one pass, output discarded.
void BM_LevelDump(benchmark::State& state) {
  NullBuf buf;
  std::ostream out(&buf), err(&buf);
  const std::vector<std::string> args = {"--size", "3", "--from", "1", "--to", "1000"};
  AllocCounter count(state);
  for (auto _ : state) benchmark::DoNotOptimize(runLevels(args, out, err));
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LevelDump)->Unit(benchmark::kMillisecond);

// The report's measuring of the game's nine sizes and pass counts, 10,000 levels each,
// on every core (the chart script is not timed here; the docs give the whole run).
void BM_ReportMeasure(benchmark::State& state) {
  std::vector<report::Config> configs;
  for (int size = 2; size <= 4; ++size)
    for (int passes = 1; passes <= 3; ++passes) configs.push_back({size, passes});
  const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<report::Figures> figures;
  for (auto _ : state) {
    report::measure(configs, 1, 10000, threads, nullptr, {}, figures);
    benchmark::DoNotOptimize(figures.data());
  }
  state.SetItemsProcessed(state.iterations() * 9 * 10000);
}
BENCHMARK(BM_ReportMeasure)->Unit(benchmark::kMillisecond)->UseRealTime();

// The heap one configuration of the report holds at its most, for more and more
// levels: the levels stream past, so it stays the same.
void BM_ReportMemory(benchmark::State& state) {
  const int to = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<report::Figures> figures;
  for (auto _ : state) {
    figures.clear();
    bench::HeapPeak peak(state);
    report::measure({{3, 1}}, 1, to, threads, nullptr, {}, figures);
    benchmark::DoNotOptimize(figures.data());
  }
  state.SetItemsProcessed(state.iterations() * to);
}
BENCHMARK(BM_ReportMemory)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace uc

BENCHMARK_MAIN();
