#include "scene/qav_actions.h"

#include "engine/scene.h"
#include "model/data.h"

namespace uc {

namespace {
// Filled by registrations at static set-up; never destroyed.
NameMap<QavActions::Entry>& table() {
  static auto* t = new NameMap<QavActions::Entry>;
  return *t;
}
}  // namespace

void QavActions::add(std::string name, int strings, Method method) {
  table()[std::move(name)] = Entry{strings, std::move(method)};
}

const QavActions::Entry* QavActions::find(std::string_view name) {
  auto it = table().find(name);
  return it == table().end() ? nullptr : &it->second;
}

SceneScript* detail::findStartedScript(bool (*is)(const SceneScript&)) {
  const Engine* engine = Engine::current();
  if (!engine) return nullptr;
  for (const Scene* scene : engine->loadedScenes())
    for (SceneScript* s : scene->scripts())
      if (s->startCalled() && !s->object().destroyed() && is(*s)) return s;
  return nullptr;
}

}  // namespace uc
