// The game executable. Until the window back end exists it runs the headless demo:
// it loads the demo scene, presses its button through the headless host and prints
// the sound and the action that ran.
#include <iostream>
#include <string>

#include "app/demo_scripts.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "frame/qav_main.h"
#include "frame/qav_touch.h"
#include "scene/qav.h"

namespace uc {

UC_REGISTER_COMPONENT(DemoButton);

void DemoButton::onStart() {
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

namespace {

int runDemo() {
  using namespace uc;
  HeadlessHost host;
  if (!host.engine().start("demo")) return 1;
  UiObject* btn = host.engine().activeScene()->find("ok_btn");
  if (!btn) {
    std::cerr << "demo scene has no element named ok_btn\n";
    return 1;
  }
  const Vec3 at = btn->rect().position();
  LogCapture capture;
  host.press(at.x, at.y, 2);
  host.release(at.x, at.y, 4);
  host.run(10);
  std::cout << "sounds played:";
  for (const auto& s : host.audio().played()) std::cout << ' ' << s;
  std::cout << '\n';
  std::cout << "actions run:";
  for (const auto& l : capture.lines())
    if (l.text.rfind("Ruvo, action", 0) == 0) std::cout << ' ' << l.text;
  std::cout << '\n';
  return host.audio().played().empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  return runDemo();
}
