// Work handed to the main thread from other threads, run at the next frame.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace uc {

class MainThreadQueue {
 public:
  // Safe from any thread.
  void post(std::function<void()> fn);
  // Runs what was posted before this call, in posting order; work posted while it
  // runs waits for the next drain.
  void drain();
  bool empty() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
};

}  // namespace uc
