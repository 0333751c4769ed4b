// The per-frame driver of a scene: touch dispatch, frame functions, update set.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input.h"
#include "engine/object.h"
#include "frame/frame_slot.h"
#include "frame/fun.h"
#include "frame/game_log.h"
#include "frame/qav_touch.h"

namespace uc {

class QavMain final : public ScriptOf<QavMain> {
 public:
  QavMain();
  QavMain(const QavMain& o);
  QavMain& operator=(const QavMain&) = delete;
  ~QavMain() override;
  std::string_view typeName() const override { return "QavMain"; }

  // Frame functions and tasks: slots 0 to funNum - 1 are live. The list grows as needed.
  FrameSlots funs;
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

  // The main handler's own targets for the keyboard and screen readers (the board's
  // cells), each reached by a tap at its centre; set by whoever installs the handler.
  std::function<void(std::vector<AccessItem>&)> mainTargets;
  // A button's spoken name where its label is no name ("?") or a state goes with it;
  // empty: its first shown text.
  std::function<std::string(UiObject&)> targetName;

  void addTouch(UiRect* tran, std::shared_ptr<QavTouch1> qavTouch);
  void addMainTouch(UiRect* tran, std::shared_ptr<QavTouch1> qavTouch);
  void addUpdateSetFun(Fun_void fun);
  // Appends a frame function; it first runs in the next frame's function step (or in
  // this one's, when appended before it). Answers true (there is no fixed limit).
  bool addFun(BoolFun_float fun);
  // The same for a task, which the driver holds while it runs.
  bool addTask(std::shared_ptr<FrameTask> task);

  template <class... T>
  void log(const T&... vs) {
    if (isLog) GameLog::log(vs...);
  }

  // The per-frame step: touch step, frame functions, update set, then what the
  // keyboard and screen readers can reach.
  // A driver found in a scene file becomes the current one when it is built.
  void onCreated() override;
  void onFrame(float dt) override;
  // The earliest of the frame functions and tasks; the update set and touches run on
  // a frame that something else brings (input wakes the loop).
  double dueIn() const override;
  // Every pointer event of the frame in order, each with its own position (the
  // pointer's state when nothing happened), then the keys and screen-reader taps.
  void touchStep();
  // The touch phases for one state of the pointer.
  void touchAt(const PointerState& ptr);
  void funStep(float dt);
  void updateStep();

  // Targets a tap at their centre reaches (visible buttons not covered by anything that
  // takes the press, and the main handler's cells), in reading order: top to bottom,
  // then left to right.
  std::vector<AccessItem> reachable() const;
  // The handler registered for an element, or null.
  QavTouch1* handlerOf(const UiRect* tran) const;
  // The keyboard focus, once a key has been pressed: its rectangle, or null.
  const Rect* focus() const { return hasFocus_ ? &focus_ : nullptr; }

  // Whether a press on this element must wait: it belongs to a window still popping in
  // or out, whose layout is not yet where the player aims (docs/input.md). Set by the
  // window code; null: nothing waits.
  static bool (*pressWaits)(const UiRect& hit);

  // Press and release hit tests: left and bottom edges inside, right and top outside.
  static bool contains(const UiRect& r, Vec3 p, Vec2 size);
  static bool pressHit(const UiRect& r, Vec3 p) { return contains(r, p, r.size()); }
  static bool releaseHit(const UiRect& r, Vec3 p) { return contains(r, p, r.sizeDelta()); }

 private:
  bool add(FrameSlot slot);
  // The registered element a press at `p` goes to (the topmost one containing it), or
  // -1 for the main handler.
  long pressIndex(Vec3 p) const;
  // A press that must wait and the events after it, until the window is ready.
  bool hold(const PointerState& ptr);
  void replayHeld();
  // The touch phases for one event, sent on to a drawn button's centre while a
  // gesture held for it lasts.
  void feed(PointerState ptr);
  std::vector<PointerState> held_;
  long heldFrames_ = 0;
  // The drawn button the held press landed on: the held gesture goes to it.
  UiRect* heldButton_ = nullptr;
  // Where the rest of a gesture sent to a drawn button is taken (its centre), until
  // its release; none otherwise.
  bool redirect_ = false;
  Vec3 redirectTo_{};
  // Arrow keys move the focus, Enter and Space tap it; screen readers tap a target.
  void keyStep(const FrameInput& in);
  void tapAt(Vec2 at);
  // Keeps the published targets, the focus and its ring up to date.
  void accessStep();
  void placeRing();

  bool hasFocus_ = false;
  Rect focus_{};
  // The scene revision the targets were gathered at; a key asks for a new look.
  static constexpr std::uint64_t kNever = ~std::uint64_t{0};
  std::uint64_t seenRevision_ = kNever;
  UiObject* ring_ = nullptr;

  std::vector<Fun_void> running_;
};

}  // namespace uc
