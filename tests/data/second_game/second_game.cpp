// A second game's one script, for the checker that game builds of its own: it asks the
// scene for the key "cells", which only that checker knows to look for.
#include "engine/object.h"
#include "engine/registry.h"
#include "scene/qav.h"

namespace uc {

class SecondGameBoard final : public ScriptOf<SecondGameBoard> {
 public:
  std::string_view typeName() const override { return "SecondGameBoard"; }
  void onStart() override { qav::_node("cells"); }
};

UC_REGISTER_COMPONENT(SecondGameBoard);

}  // namespace uc
