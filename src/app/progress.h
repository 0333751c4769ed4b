// A progress count on one terminal line, for long runs of the tools: shown only when
// asked (the caller knows whether its stream is a terminal), at most ten times a second.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <utility>

namespace uc {

class ProgressLine {
 public:
  ProgressLine(std::ostream& out, bool on, long long total, std::string unit = "levels")
      : out_(out), on_(on), total_(total), unit_(std::move(unit)) {}

  // Counts something else from now on (the charts drawn after the levels measured).
  void restart(long long total, std::string unit) {
    total_ = total;
    unit_ = std::move(unit);
    shown_ = false;
  }

  void show(long long done) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    out_ << "\r\x1b[K" << done << " of " << total_ << ' ' << unit_ << " ("
         << (total_ > 0 ? done * 100 / total_ : 100) << " %)" << std::flush;
  }

  // Clears the line again, so what follows starts on a clean one.
  void finish() {
    if (on_ && shown_) out_ << "\r\x1b[K" << std::flush;
    shown_ = false;
  }

 private:
  std::ostream& out_;
  bool on_;
  long long total_;
  std::string unit_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace uc
