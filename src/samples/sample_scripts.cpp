#include "samples/sample_scripts.h"

#include "engine/registry.h"
#include "engine/scene.h"
#include "frame/game_log.h"
#include "frame/qav_main.h"
#include "frame/qav_touch_js.h"

namespace uc {

UC_REGISTER_COMPONENT(NewBehaviourScript1);
UC_REGISTER_COMPONENT(NewBehaviourScript);
UC_REGISTER_COMPONENT(Dui1);
UC_REGISTER_COMPONENT(Dui);
UC_TOUCH_METHOD(NewBehaviourScript, touchOn);
UC_TOUCH_METHOD(NewBehaviourScript, touchMove);

void NewBehaviourScript1::onStart() {
  GameLog::log();
  if (Engine* e = Engine::current()) e->loadScene("play");
}

void NewBehaviourScript::onStart() { QavTouch_Js::addTouch(this); }

bool NewBehaviourScript::touchOn(UiRect*, Vec3 p) {
  EngineLog::info("开始点击");
  if (tran) tran->setLocalPosition(p);
  return true;
}

bool NewBehaviourScript::touchMove(UiRect*, Vec3 p) {
  if (tran) tran->setLocalPosition(p);
  return true;
}

void Dui1::OnPointerClick(Vec3) {}
void Dui1::OnPointerDown(Vec3) {}
void Dui1::OnPointerUp(Vec3) {}
void Dui1::OnDrag(Vec3 p) {
  if (tran) tran->setPosition(p);
}
void Dui1::click() {}

void Dui::onFrame(float) {
  Engine* e = Engine::current();
  if (!e) return;
  const PointerState& ptr = e->pointer();
  if (ptr.down && !isOn) {
    isOn = true;
    const Vec3 p{ptr.x, ptr.y, 0};
    lastHit = nullptr;
    for (std::size_t i = trans.size(); i-- > 0;) {
      if (trans[i] && QavMain::releaseHit(*trans[i], p)) {
        lastHit = trans[i];
        break;
      }
    }
  } else if (!ptr.down) {
    isOn = false;
  }
}

}  // namespace uc
