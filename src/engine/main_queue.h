// Work handed to the main thread from other threads, run at the next frame.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace uc {

class MainThreadQueue {
 public:
  // Safe from any thread. The defaulted place names the poster in the log when the
  // work throws (builtins: clang 14 with this library has no std::source_location).
  void post(std::function<void()> fn, const char* file = __builtin_FILE(),
            int line = __builtin_LINE(), const char* function = __builtin_FUNCTION());
  // Runs what was posted before this call, in posting order; work posted while it
  // runs waits for the next drain. Work that throws is logged with its origin, and
  // the rest still runs.
  void drain();
  bool empty() const;
  // Called on the posting thread after each post: a loop asleep until its next due
  // frame is woken by work from another thread. Set before other threads post.
  void setWake(std::function<void()> wake);

 private:
  struct Item {
    std::function<void()> fn;
    const char* file;
    int line;
    const char* function;
  };
  mutable std::mutex mutex_;
  std::vector<Item> pending_;
  std::function<void()> wake_;
};

}  // namespace uc
