// Scripts of the demo scene.
#pragma once

#include "engine/object.h"

namespace uc {

// Wires the demo scene's button: a QavButton whose action logs a line.
class DemoButton final : public ScriptOf<DemoButton> {
 public:
  std::string_view typeName() const override { return "DemoButton"; }
  void fields(FieldVisitor& v) override {
    v.field("button", button);
    v.field("message", message);
  }
  void onStart() override;
  UiRect* button = nullptr;
  std::string message = "按钮被按下";
  int presses = 0;
};

}  // namespace uc
