#include "game/zada.h"

#include "engine/registry.h"

namespace uc {

UC_REGISTER_COMPONENT(Zada);

Zada::Zada() = default;
Zada::Zada(const Zada& o) : ScriptOf<Zada>(o), communityGroup(o.communityGroup) {}
Zada::~Zada() {
  if (Setting::_main == this) Setting::_main = nullptr;
}

void Zada::onStart() { Setting::_main = this; }

}  // namespace uc
