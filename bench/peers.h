// Benchmarks beside their peers: after the usual console table, each pair measured
// in the same run is printed as a ratio of times (ours / peer), so a figure never
// stands without the peer it is judged against.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace uc::bench {

struct PeerPair {
  std::string ours, peer;
};

class PeerReporter : public benchmark::ConsoleReporter {
 public:
  explicit PeerReporter(std::vector<PeerPair> pairs) : pairs_(std::move(pairs)) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration)
        times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const PeerPair& p : pairs_) {
      const auto a = times_.find(p.ours), b = times_.find(p.peer);
      if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
      std::printf("ratio %-28s / %-28s = %.3f\n", p.ours.c_str(), p.peer.c_str(),
                  a->second / b->second);
    }
  }

 private:
  std::vector<PeerPair> pairs_;
  std::map<std::string, double> times_;
};

inline int runWithPeers(int argc, char** argv, std::vector<PeerPair> pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PeerReporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace uc::bench
