/*
 * Starting the button script points the shared audio source at the main camera's, then hooks up an
 * action that counts presses and logs.
 */
#include "app/demo_scripts.h"

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/scene.h"
#include "frame/qav_touch.h"
#include "scene/qav.h"

namespace uc {

UC_REGISTER_COMPONENT(DemoButton);

void DemoButton::onStart() {
  // Runs before the button check, so a missing button doesn't skip it.
  if (UiObject* cam = object().scene() ? object().scene()->find("Main Camera") : nullptr)
    qav::_audioSource = cam->get<AudioSource>();
  if (!button) {
    EngineLog::error("DemoButton: no button element set");
    return;
  }
  QavButton::addButton(button, [this] {
    ++presses;
    qav::_log("action", message);
  });
}

}  // namespace uc
