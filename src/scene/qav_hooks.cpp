#include "scene/qav_hooks.h"

#include "engine/log.h"
#include "model/setting.h"
#include "scene/qav_node.h"
#include "store/all.h"
#include "store/qav_save.h"
#include "store/qav_xlsx.h"

namespace uc {

void QavHooks::hahddah() {
  Setting::init();
  QavXlsx::init();
}

void QavHooks::hahah() {
  // The subscription belongs to the engine that loaded this first scene; it does not
  // hear that load, so the first scene is handled here, once.
  if (Engine* engine = Engine::current()) engine->onSceneLoaded(&QavHooks::CallBack_);
  CallBack1_();
}

void QavHooks::CallBack_(Scene&, LoadMode) { CallBack1_(); }

void QavHooks::CallBack1_() {
  _all::changeScene_();
  QavSave::changeScene_();
  QavNode::init();
}

bool QavHooks::enabled = true;

namespace {
const bool registered = [] {
  Engine::addBeforeFirstSceneHook([] {
    if (QavHooks::enabled) QavHooks::hahddah();
  });
  Engine::addAfterFirstSceneHook([] {
    if (QavHooks::enabled) QavHooks::hahah();
  });
  return true;
}();
}  // namespace

}  // namespace uc
