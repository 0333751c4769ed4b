// Heap allocation counting for benchmarks. Include in exactly one source of a
// benchmark binary: it replaces the global allocation functions of that binary.
#pragma once

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace uc::bench {
inline std::atomic<long> g_allocs{0};
// Bytes held on the heap now, and the most held since the last HeapPeak began.
inline std::atomic<long long> g_heapBytes{0}, g_heapPeak{0};

inline void* countedAlloc(std::size_t n) noexcept {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(n ? n : 1);
  if (p) {
    const long long now = g_heapBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)),
                                                std::memory_order_relaxed) +
                          static_cast<long long>(malloc_usable_size(p));
    for (long long peak = g_heapPeak.load(std::memory_order_relaxed);
         now > peak && !g_heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed);) {
    }
  }
  return p;
}

inline void countedFree(void* p) noexcept {
  if (p)
    g_heapBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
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
// Reports the most heap held above what was held when it began, as the
// "peak_heap_bytes" counter.
class HeapPeak {
 public:
  explicit HeapPeak(benchmark::State& s) : state_(s), start_(g_heapBytes.load()) {
    g_heapPeak.store(start_);
  }
  ~HeapPeak() {
    state_.counters["peak_heap_bytes"] = static_cast<double>(g_heapPeak.load() - start_);
  }
  HeapPeak(const HeapPeak&) = delete;
  HeapPeak& operator=(const HeapPeak&) = delete;

 private:
  benchmark::State& state_;
  long long start_;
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
void operator delete(void* p) noexcept { uc::bench::countedFree(p); }
void operator delete[](void* p) noexcept { uc::bench::countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { uc::bench::countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { uc::bench::countedFree(p); }
#pragma GCC diagnostic pop
