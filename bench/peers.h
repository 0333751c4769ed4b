// Benchmarks beside their peers: after the library's usual output, each pair measured
// in the same run is printed as a ratio of times (ours / peer), so a figure never
// stands without the peer it is judged against. With repetitions each side is its
// median, so one disturbed repetition does not move the ratio. The library's own output flags
// (--benchmark_format, --benchmark_out) work as in any benchmark binary.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace uc::bench {

struct PeerPair {
  std::string ours, peer;
};

// Passes everything to the reporter the command line chose (--benchmark_format:
// console, json or csv) and keeps each run's time; after the last run prints the
// ratios, on standard output after a console table, or on standard error so that a
// JSON or CSV output stays whole. --benchmark_out is the library's own, untouched.
class PeerReporter : public benchmark::BenchmarkReporter {
 public:
  PeerReporter(std::unique_ptr<benchmark::BenchmarkReporter> shown, bool console,
               std::vector<PeerPair> pairs)
      : shown_(std::move(shown)), console_(console), pairs_(std::move(pairs)) {}
  bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Iteration)
        times_[r.benchmark_name()].push_back(r.GetAdjustedRealTime());
      // Given alone when only aggregates are reported.
      else if (r.aggregate_name == "median")
        medians_[r.run_name.str()] = r.GetAdjustedRealTime();
    }
    shown_->ReportRuns(runs);
  }
  // The median of a benchmark's repetitions (of the two middle ones, their mean).
  double time(const std::string& name) const {
    if (const auto m = medians_.find(name); m != medians_.end()) return m->second;
    const auto t = times_.find(name);
    if (t == times_.end() || t->second.empty()) return 0;
    std::vector<double> v = t->second;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  void Finalize() override {
    shown_->Finalize();
    std::fflush(stdout);
    std::cout.flush();
    FILE* out = console_ ? stdout : stderr;
    for (const PeerPair& p : pairs_) {
      const double a = time(p.ours), b = time(p.peer);
      if (a <= 0 || b <= 0) continue;
      std::fprintf(out, "ratio %-28s / %-28s = %.3f\n", p.ours.c_str(), p.peer.c_str(), a / b);
    }
  }

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> shown_;
  bool console_;
  std::vector<PeerPair> pairs_;
  std::map<std::string, std::vector<double>> times_;
  std::map<std::string, double> medians_;
};

inline int runWithPeers(int argc, char** argv, std::vector<PeerPair> pairs) {
  // The library reads the flag but gives no access to it; it stays in argv for the
  // library to check.
  std::string format = "console";
  const std::string flag = "--benchmark_format=";
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).starts_with(flag)) format = std::string(argv[i]).substr(flag.size());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::unique_ptr<benchmark::BenchmarkReporter> shown;
  if (format == "json")
    shown = std::make_unique<benchmark::JSONReporter>();
  else if (format == "csv") {
    // Deprecated by the library, yet still one of its formats.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    shown = std::make_unique<benchmark::CSVReporter>();
#pragma GCC diagnostic pop
  } else
    shown = std::make_unique<benchmark::ConsoleReporter>();
  PeerReporter reporter(std::move(shown), format != "json" && format != "csv", std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace uc::bench
