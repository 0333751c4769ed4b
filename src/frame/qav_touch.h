// Touch handlers: the base class with its five gesture phases, and the plain button.
#pragma once

#include <functional>
#include <memory>

#include "engine/math.h"
#include "engine/object.h"

namespace uc {

// Base of every touch handler. A plain instance registered for an element swallows
// presses: it accepts them and does nothing.
class QavTouch1 {
 public:
  virtual ~QavTouch1() = default;
  // An inactive handler takes the press and does nothing (a button shown but not in
  // use); the keyboard and screen readers skip it.
  bool inactive = false;
  // A window's main button: the keyboard focus goes there first.
  bool main = false;
  // Accept the press.
  virtual bool On(UiRect* col, Vec3 p);
  // Keep the gesture.
  virtual bool Move(UiRect* col, Vec3 p);
  // Released inside the element.
  virtual void Up(UiRect* col, Vec3 p);
  // Released outside the element.
  virtual void Out(UiRect* col, Vec3 p);
  // After Up or Out.
  virtual void End(UiRect* col, Vec3 p);

  // Whether a press here does something: neither a plain swallowing handler nor an
  // inactive one.
  static bool acts(const QavTouch1* h);
};

// Grows its element by 1.2 while held; on release inside it clicks and runs `fun`.
class QavButton : public QavTouch1 {
 public:
  Vec3 oriScale{1, 1, 1};
  std::function<void()> fun;

  // Makes a button for the element and registers it with the current driver.
  static std::shared_ptr<QavButton> addButton(UiRect* tran, std::function<void()> act);

  bool On(UiRect* col, Vec3 p) override;
  void Up(UiRect* col, Vec3 p) override;
  void End(UiRect* col, Vec3 p) override;
};

}  // namespace uc
