// Work handed to the main thread from other threads, run at the next frame.
#pragma once

#include <functional>
#include <mutex>
#include <source_location>
#include <vector>

namespace uc {

class MainThreadQueue {
 public:
  // Safe from any thread. `origin` names the poster in the log when the work throws.
  void post(std::function<void()> fn,
            std::source_location origin = std::source_location::current());
  // Runs what was posted before this call, in posting order; work posted while it
  // runs waits for the next drain. Work that throws is logged with its origin, and
  // the rest still runs.
  void drain();
  bool empty() const;

 private:
  struct Item {
    std::function<void()> fn;
    std::source_location origin;
  };
  mutable std::mutex mutex_;
  std::vector<Item> pending_;
};

}  // namespace uc
