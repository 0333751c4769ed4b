// Element names are outside data: their "_" and "+" groups make registry keys,
// buttons, live texts, touch blockers and pools. Any names, each tapped, must
// neither crash nor stall the game. One input line is one element's name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/headless.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "scene/qav_node.h"

namespace {

uc::HeadlessHost& host() {
  static uc::HeadlessHost* h = [] {
    auto* made = new uc::HeadlessHost(UC_FUZZ_ASSETS);
    if (!made->engine().start("game")) __builtin_trap();
    uc::EngineLog::setStderrEnabled(false);
    return made;
  }();
  return *h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  uc::HeadlessHost& h = host();
  static int inputs = 0;
  // Destroyed elements are kept until their scene goes: a fresh scene now and then.
  if (++inputs % 64 == 0) {
    h.engine().loadScene("game");
    h.run(1);
  }
  uc::Scene* scene = h.engine().activeScene();
  uc::UiObject* canvas = scene ? scene->find("Canvas") : nullptr;
  if (!canvas) return 0;
  std::vector<std::string> names;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = 0; at <= text.size() && names.size() < 24;) {
    const std::size_t nl = std::min(text.find('\n', at), text.size());
    names.emplace_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  uc::UiObject& holder = canvas->createChild("fuzz");
  std::vector<uc::UiObject*> made;
  for (std::size_t i = 0; i < names.size(); ++i) {
    uc::UiObject& e = holder.createChild(names[i]);
    e.add<uc::UiImage>();
    e.add<uc::UiText>();
    e.rect().setSizeDelta({120, 120});
    e.rect().setLocalPosition({-400.0f + 160.0f * static_cast<float>(i % 6),
                               -600.0f + 160.0f * static_cast<float>(i / 6), 0});
    made.push_back(&e);
  }
  uc::QavNode::init();
  for (uc::UiObject* e : made) {
    if (e->destroyed()) continue;
    const uc::Vec3 at = e->rect().position();
    h.press(at.x, at.y, 1);
    h.release(at.x, at.y, 2);
    h.run(3);
  }
  h.run(2);
  if (uc::Scene* now = h.engine().activeScene(); now == scene && !holder.destroyed())
    holder.destroy();
  return 0;
}
