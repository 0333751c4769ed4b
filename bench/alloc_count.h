// Heap allocation counting for benchmarks. Include in exactly one source of a
// benchmark binary: it replaces the global allocation functions of that binary.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace uc::bench {
inline std::atomic<long> g_allocs{0};

inline void* countedAlloc(std::size_t n) noexcept {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}

inline long allocCount() { return g_allocs.load(std::memory_order_relaxed); }

// Reports the allocations made during its lifetime as the "allocs" counter, per
// iteration.
class AllocCounter {
 public:
  explicit AllocCounter(benchmark::State& s) : state_(s), start_(allocCount()) {}
  ~AllocCounter() {
    state_.counters["allocs"] = benchmark::Counter(static_cast<double>(allocCount() - start_),
                                                   benchmark::Counter::kAvgIterations);
  }
  AllocCounter(const AllocCounter&) = delete;
  AllocCounter& operator=(const AllocCounter&) = delete;

 private:
  benchmark::State& state_;
  long start_;
};
}  // namespace uc::bench

// GCC takes the free below for a mismatch with its own operator new; here both
// sides are ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (void* p = uc::bench::countedAlloc(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return uc::bench::countedAlloc(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return uc::bench::countedAlloc(n);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
