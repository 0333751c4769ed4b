// The driver's frame-function slots. A slot holds either a std::function or a task
// the driver calls through a plain function pointer that the task may repoint:
// timelines are most of a busy scene's frame functions, and this way a running one
// hands the driver the very update of its current step. Both kinds share one list,
// so the driver runs them in the order it always did, whatever their kind.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "engine/object.h"
#include "frame/fun.h"

namespace uc {

// Something the driver steps by a plain call: each pass it calls the task's current
// step function, which the task may change between passes (a timeline points it at
// the update of the step it is running). It counts the slots holding it, so it can
// tell whether a driver still drives it (and register only once).
class FrameTask {
 public:
  // One pass with the frame time; false drops the task from the driver.
  using Step = bool (*)(FrameTask&, float dt);
  // Seconds of frame time until a pass next does something (SceneScript::dueIn).
  using Due = double (*)(const FrameTask&);
  bool driven() const { return slots_ > 0; }
  double dueIn() const { return due_ ? due_(*this) : 0; }

 protected:
  explicit FrameTask(Step step, Due due = nullptr) : step_(step), due_(due) {}
  FrameTask(const FrameTask&) = delete;
  FrameTask& operator=(const FrameTask&) = delete;
  ~FrameTask() = default;
  void setStep(Step step) { step_ = step; }

 private:
  friend class FrameSlot;
  Step step_;
  Due due_;
  int slots_ = 0;
};

class FrameSlot {
 public:
  FrameSlot() = default;
  FrameSlot(std::nullptr_t) {}
  FrameSlot(BoolFun_float fun) : fun_(std::move(fun)) {}
  // The slot shares the task's ownership while it holds it.
  FrameSlot(std::shared_ptr<FrameTask> task) : task_(std::move(task)) {
    if (task_) ++task_->slots_;
  }
  FrameSlot(const FrameSlot& o) : task_(o.task_), fun_(o.fun_) {
    if (task_) ++task_->slots_;
  }
  FrameSlot(FrameSlot&& o) noexcept : task_(std::move(o.task_)), fun_(std::move(o.fun_)) {}
  FrameSlot& operator=(FrameSlot o) noexcept {
    task_.swap(o.task_);
    fun_.swap(o.fun_);
    return *this;
  }
  ~FrameSlot() {
    if (task_) --task_->slots_;
  }

  // Runs the slot once; an empty slot answers false.
  bool operator()(float dt) {
    if (FrameTask* t = task_.get()) return t->step_(*t, dt);
    return fun_ && fun_(dt);
  }
  explicit operator bool() const { return task_ || fun_; }
  // A function's time is its own business: due every frame. Empty: never.
  double dueIn() const { return task_ ? task_->dueIn() : fun_ ? 0 : kNeverDue; }

 private:
  std::shared_ptr<FrameTask> task_;
  BoolFun_float fun_;
};

// The driver's slots: a list that grows in chunks, so a slot never moves while it runs
// (a frame function may register others during its own call) and a busy scene has no
// fixed limit.
class FrameSlots {
 public:
  static constexpr std::size_t kChunk = 1024;
  FrameSlot& operator[](std::size_t i) { return chunks_[i / kChunk][i % kChunk]; }
  const FrameSlot& operator[](std::size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
  std::size_t size() const { return chunks_.size() * kChunk; }
  // Makes room for one more slot at `size()`.
  void grow() { chunks_.push_back(std::make_unique<FrameSlot[]>(kChunk)); }

 private:
  std::vector<std::unique_ptr<FrameSlot[]>> chunks_;
};

}  // namespace uc
