// The per-frame driver of a scene: touch dispatch, frame functions, update set.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/object.h"
#include "frame/frame_slot.h"
#include "frame/fun.h"
#include "frame/game_log.h"
#include "frame/qav_touch.h"

namespace uc {

class QavMain final : public ScriptOf<QavMain> {
 public:
  static constexpr int kFunCapacity = 800;

  QavMain();
  QavMain(const QavMain& o);
  QavMain& operator=(const QavMain&) = delete;
  ~QavMain() override;
  std::string_view typeName() const override { return "QavMain"; }

  // Frame functions and tasks: slots 0 to funNum - 1 are live. Fixed at 800 slots.
  std::vector<FrameSlot> funs;
  int funNum = 0;
  // Runs once at the end of the frame, each callback once, in order of first addition.
  std::vector<Fun_void> updateFunSet;
  // Registered elements and their handlers, index-parallel; they only grow.
  std::vector<UiRect*> touch_trans;
  std::vector<std::shared_ptr<QavTouch1>> touch_touchs;
  UiRect* touch_mainTran = nullptr;
  std::shared_ptr<QavTouch1> touch_mainTouch;
  UiRect* touch_nowTran = nullptr;
  std::shared_ptr<QavTouch1> touch_nowTouch;
  bool isOn = false;
  float mouseX = 0, mouseY = 0;
  static QavMain* _qavMain;
  bool isLog = false;

  void addTouch(UiRect* tran, std::shared_ptr<QavTouch1> qavTouch);
  void addMainTouch(UiRect* tran, std::shared_ptr<QavTouch1> qavTouch);
  void addUpdateSetFun(Fun_void fun);
  // Appends a frame function; it first runs in the next frame's function step (or in
  // this one's, when appended before it). With 800 live the function is refused, an
  // error is logged and false returned.
  bool addFun(BoolFun_float fun);
  // The same for a task, which the driver holds while it runs.
  bool addTask(std::shared_ptr<FrameTask> task);

  template <class... T>
  void log(const T&... vs) {
    if (isLog) GameLog::log(vs...);
  }

  // The per-frame step: touch step, frame functions, update set.
  // A driver found in a scene file becomes the current one when it is built.
  void onCreated() override;
  void onFrame(float dt) override;
  // The earliest of the frame functions and tasks; the update set and touches run on
  // a frame that something else brings (input wakes the loop).
  double dueIn() const override;
  void touchStep();
  void funStep(float dt);
  void updateStep();

  // Press and release hit tests: left and bottom edges inside, right and top outside.
  static bool contains(const UiRect& r, Vec3 p, Vec2 size);
  static bool pressHit(const UiRect& r, Vec3 p) { return contains(r, p, r.size()); }
  static bool releaseHit(const UiRect& r, Vec3 p) { return contains(r, p, r.sizeDelta()); }

 private:
  bool add(FrameSlot slot);

  std::vector<Fun_void> running_;
  bool overflowLogged_ = false;
};

}  // namespace uc
