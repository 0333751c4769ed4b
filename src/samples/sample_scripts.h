// Small sample scene scripts: the start-up scene's loader and three ways of making
// an element follow the pointer.
#pragma once

#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"

namespace uc {

// The start-up scene: logs "Ruvo" and loads the scene "play".
class NewBehaviourScript1 final : public ScriptOf<NewBehaviourScript1> {
 public:
  std::string_view typeName() const override { return "NewBehaviourScript1"; }
  void onStart() override;
};

// Attaches itself as the main touch target; `tran` follows the pointer while it is
// down (handlers touchOn and touchMove).
class NewBehaviourScript final : public ScriptOf<NewBehaviourScript> {
 public:
  UiRect* tran = nullptr;
  std::string_view typeName() const override { return "NewBehaviourScript"; }
  void fields(FieldVisitor& v) override { v.field("tran", tran); }
  void onStart() override;
  bool touchOn(UiRect* col, Vec3 p);
  bool touchMove(UiRect* col, Vec3 p);
};

// Pointer events on its own element: only a drag acts, moving `tran` to the pointer.
// The engine does not send these events yet; they are called by whoever routes them.
class Dui1 final : public ScriptOf<Dui1> {
 public:
  UiRect* tran = nullptr;
  std::string_view typeName() const override { return "Dui1"; }
  void fields(FieldVisitor& v) override { v.field("tran", tran); }
  void OnPointerClick(Vec3 p);
  void OnPointerDown(Vec3 p);
  void OnPointerUp(Vec3 p);
  void OnDrag(Vec3 p);
  void click();
};

// Follows the primary pointer like the driver's press detection and, at a press,
// finds the last of `trans` that contains it (release test). It acts on nothing.
class Dui final : public ScriptOf<Dui> {
 public:
  std::vector<UiRect*> trans;
  bool isOn = false;
  // The element found at the last press, or null (for inspection).
  UiRect* lastHit = nullptr;
  std::string_view typeName() const override { return "Dui"; }
  void fields(FieldVisitor& v) override { v.field("trans", trans); }
  void onFrame(float dt) override;
  double dueIn() const override { return kNeverDue; }  // only the pointer moves it
};

}  // namespace uc
