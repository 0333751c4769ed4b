// One tween timeline: a list of entries read first to last. A non-negative entry
// waits that many seconds; any other entry runs the next registered step. Time left
// over when an entry ends starts the next one, so timing stays exact whatever the
// frame length.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "anim/prop_step.h"
#include "anim/zt_hot.h"
#include "frame/frame_slot.h"
#include "frame/fun.h"

namespace uc {

class Node;
class Zt;

// A step factory: called once, when the runner reaches its marker, with the timeline.
// Returns the step function, or nothing for a step that takes no time.
using ZtFun = std::function<FloatFun_float(Zt&)>;

// Timelines are shared: the driver holds each running one, callers may keep theirs.
// Create them with std::make_shared (Tween::tween_getZt does). The driver steps a
// running timeline through its record in the pool (`ZtHot`), by a plain call.
class Zt : public std::enable_shared_from_this<Zt> {
  ZtHot* const hot_;

 public:
  // What a pass reads lives in the record; these name it.
  // Clock of the current entry: its leftover start plus the scaled frame time since.
  float& runTime;
  // Length of the current wait.
  float& allTime;
  bool& isLive;
  float& speed;

 private:
  PropStep step_;

 public:
  std::vector<float> timeArr;
  // Step factories in registration order; the n-th marker uses the n-th factory.
  std::vector<ZtFun> funs;
  // Step function of the current entry (a wait's is `delay`).
  FloatFun_float nowFun;
  std::int32_t id = 0;
  std::int32_t funId = 0;
  // Called once when the entries run out.
  Fun_void callBack;
  // Default target of property steps built without one.
  std::shared_ptr<Node> nowNode;

  Zt();
  ~Zt();
  Zt(const Zt&) = delete;
  Zt& operator=(const Zt&) = delete;

  // One pass on the timeline's own; false when it has stopped or run out.
  bool update(float dt);
  // Advances through the entries with moreTime seconds to spend; true while running.
  bool getNextFun(float moreTime);
  // Step function of a wait.
  float delay(float t) const { return t - allTime; }
  // Appends entries and the steps built for them, and starts the timeline if it is
  // idle or finished. A stopped timeline is resumed where it stood.
  void add(std::vector<float> vs);
  void mul(float _speed) { speed = _speed; }
  void pause() { isLive = false; }
  // Same as pause; callBack is not called.
  void del() { isLive = false; }
  // Goes on from the current entry's clock. Does nothing on a timeline that is
  // running, idle or finished.
  void resume();

  // The step of an entry that waits for something outside the frames (a file the host
  // is still bringing, which wakes the frames when it comes): it ends on the first pass
  // that finds `ready`, and until then nothing is due, so a still page stays asleep.
  // For a step factory to return.
  FloatFun_float awaitStep(std::function<bool()> ready);

  // Adds the timeline to the current driver's tasks, unless a driver still holds an
  // earlier registration (then that one goes on driving it).
  void registerUpdate();
  // Whether a driver holds this timeline.
  bool registered() const { return hot_->driven(); }

  // The driver's pass while the current entry is a property step updated by `Run`
  // (`PropStep::pass`): the update is inlined into it, so a pass is one call from
  // the driver to the element. Stopped, it reports false, as `update` does.
  template <PropStep::Run Run>
  static bool stepPass(FrameTask& task, float dt) {
    ZtHot& h = static_cast<ZtHot&>(task);
    if (!h.isLive) return false;
    h.runTime += h.speed * dt;
    const float r = Run(h.zt->step_, h.runTime);
    if (!(r >= 0)) return true;
    return h.zt->stepEnded(r);
  }
  // Reads on past a step that ended with `moreTime` left; false drops the timeline.
  bool stepEnded(float moreTime);

 private:
  // The driver's pass otherwise; false tells it to drop the timeline.
  static bool framePass(FrameTask& task, float dt);
  // Frame time until a pass does something: the rest of a wait, else 0.
  static double due(const FrameTask& task);
  // Whether the current entry is `step_`; the driver's pass follows.
  void setInline(bool on);
  // Takes the step of a marker: a property step runs inline as `step_`.
  void startStep(ZtFun factory);
  FloatFun_float delayFun_;
  FloatFun_float inlineFun_;  // `nowFun` while it is: calls `step_`
};

}  // namespace uc
