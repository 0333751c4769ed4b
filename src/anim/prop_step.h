// A running property step as one compact record: its target, start and end values,
// duration and curve, and the update function chosen for its property, mode and axes
// when the step is built (and for its element count when it starts). The timeline
// keeps the current one inline and the driver calls its update directly each pass,
// with no closure or function object in between.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "frame/frame_slot.h"
#include "frame/fun.h"

namespace uc {

class Node;
class Zt;
struct ZtHot;

// Start values, kept inline for the common one- or two-element target.
class StepOris {
 public:
  void clear() {
    n_ = 0;
    big_.clear();
  }
  void push_back(float v) {
    if (big_.empty() && n_ < small_.size()) {
      small_[n_++] = v;
      return;
    }
    if (big_.empty()) big_.assign(small_.begin(), small_.begin() + static_cast<std::ptrdiff_t>(n_));
    big_.push_back(v);
    ++n_;
  }
  float operator[](std::size_t i) const { return big_.empty() ? small_[i] : big_[i]; }
  const float* data() const { return big_.empty() ? small_.data() : big_.data(); }
  // Without the check: for up to four values, which are always kept inline.
  float inlineAt(std::size_t i) const { return small_[i]; }
  std::size_t size() const { return n_; }

 private:
  std::array<float, 4> small_{};
  std::size_t n_ = 0;
  std::vector<float> big_;
};

// Progress on a step's clock: 1 at the end, else the curve of t / d. The curve is
// always set (linear too), so a pass never asks which kind it has.
struct StepClock {
  float d = 0;
  float (*curve)(float) = &linear;
  float k(float t) const {
    if (t >= d) return 1.0f;
    return curve(t / d);
  }
  static float linear(float p) { return p; }
};

struct PropStep {
  // Writes the values for clock t; returns t − d (negative while running).
  using Run = float (*)(PropStep&, float t);
  // Reads the start values when the step starts; answers the number of elements.
  using Start = std::size_t (*)(PropStep&);
  // The functions of one property, mode and axes. `begin` picks the update: the
  // general one, one for a single element (no loop), or one for no target at all,
  // and the timeline's pass that goes with it. For a single element that pass reads
  // only the timeline's record in the pool (`copyTo`).
  struct Ops {
    Start start;
    Run run, runOne, runNone;
    FrameTask::Step pass, passOne, passNone;
  };

  // What a pass reads comes first.
  Run run = nullptr;
  StepClock clock;
  float end[2] = {0, 0};
  Node* node = nullptr;  // the target; `owner` keeps it when the step owns it
  StepOris oris;
  const Ops* ops = nullptr;
  // The timeline's pass while this step runs inline in it.
  FrameTask::Step pass = nullptr;
  std::shared_ptr<Node> owner;

  // Takes the running timeline's target if it has none, then its start values, and
  // picks the update.
  void begin(Zt& zt);
  // After `begin`: what the pass on a single element reads, into the timeline's record.
  void copyTo(ZtHot& hot) const;
};

// The factory a property step registers. The runner recognises it and runs the
// record inline; called as a plain factory (a member of a parallel group) it
// returns the record wrapped as a step function.
struct PropFactory {
  PropStep step;
  FloatFun_float operator()(Zt& zt) {
    step.begin(zt);
    return FloatFun_float([st = std::move(step)](float t) mutable { return st.run(st, t); });
  }
};

}  // namespace uc
