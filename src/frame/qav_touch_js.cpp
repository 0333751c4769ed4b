/*
 * Routes touch phases to script methods looked up by class and name in one shared table. addTouch
 * gives the driver a handler bound to one script. On a press the handler picks the set for the
 * object's current name, building and caching it if that name is new, and the later phases of the
 * gesture go to the same set. A phase with no registered method gets a default that accepts and
 * does nothing.
 */
#include "frame/qav_touch_js.h"

#include <map>
#include <utility>

#include "engine/log.h"
#include "frame/qav_main.h"

namespace uc {

namespace {
using Table = std::map<std::type_index, std::unordered_map<std::string, TouchMethods::Method>>;
// Filled by static registrars, so built on first use whatever the start-up order.
Table& table() {
  static Table t;
  return t;
}
}  // namespace

void TouchMethods::add(std::type_index type, std::string name, Method method) {
  table()[type][std::move(name)] = method;
}

TouchMethods::Method TouchMethods::find(std::type_index type, std::string_view name) {
  const Table& t = table();
  auto cls = t.find(type);
  if (cls == t.end()) return nullptr;
  auto m = cls->second.find(std::string(name));
  return m == cls->second.end() ? nullptr : m->second;
}

const TouchFun& QavTouch_Js::defaultFun() {
  static const TouchFun f = [](UiRect*, Vec3) { return true; };
  return f;
}

void QavTouch_Js::init(SceneScript* _js) {
  js = _js;
  tran = js ? &js->rect() : nullptr;
  // typeid of the dereferenced script gives its dynamic class, the key under which UC_TOUCH_METHOD
  // registers, so a base pointer still finds the methods.
  type = js ? std::type_index(typeid(*js)) : std::type_index(typeid(void));
  // Cached callbacks hold the previous script's pointer, so they must go when js changes.
  map.clear();
  nowData.reset();
}

void QavTouch_Js::addTouch(SceneScript* js) {
  if (!js) {
    EngineLog::error("_addTouch: no script");
    return;
  }
  UiObject& go = js->object();
  if (!go.get<BoxCollider2D>()) go.add<BoxCollider2D>();
  // The name becomes the handler prefix: "touch" plus "On" looks up "touchOn".
  go.setName("touch");
  auto handler = std::make_shared<QavTouch_Js>();
  handler->init(js);
  if (!QavMain::_qavMain) {
    EngineLog::error("_addTouch: no per-frame driver in this scene: " + go.path());
    return;
  }
  QavMain::_qavMain->addMainTouch(&js->rect(), std::move(handler));
}

TouchFun QavTouch_Js::getFun(std::string_view name1, std::string_view name2) const {
  std::string name(name1);
  name += name2;
  TouchMethods::Method m = js ? TouchMethods::find(type, name) : nullptr;
  if (!m) return defaultFun();
  // The local copy lets the callback capture the script itself instead of this handler.
  SceneScript* script = js;
  return [script, m](UiRect* col, Vec3 v) { return m(*script, col, v); };
}

std::shared_ptr<QavTouch_Js::Data> QavTouch_Js::add(const std::string& name) {
  auto set = std::make_shared<Data>();
  set->On = getFun(name, "On");
  set->Up = getFun(name, "Up");
  set->Out = getFun(name, "Out");
  set->End = getFun(name, "End");
  set->Move = getFun(name, "Move");
  map[name] = set;
  return set;
}

bool QavTouch_Js::On(UiRect* col, Vec3 p) {
  // A script whose object is gone accepts the press and does nothing.
  const std::string prefix = js ? js->object().name() : std::string();
  auto it = map.find(prefix);
  nowData = it != map.end() ? it->second : add(prefix);
  return nowData->On(col, p);
}

bool QavTouch_Js::Move(UiRect* col, Vec3 p) { return nowData ? nowData->Move(col, p) : true; }
void QavTouch_Js::Up(UiRect* col, Vec3 p) {
  if (nowData) nowData->Up(col, p);
}
void QavTouch_Js::Out(UiRect* col, Vec3 p) {
  if (nowData) nowData->Out(col, p);
}
void QavTouch_Js::End(UiRect* col, Vec3 p) {
  if (nowData) nowData->End(col, p);
}

}  // namespace uc
