// The facade's registrations with the per-frame driver.
#include <memory>
#include <utility>

#include "engine/log.h"
#include "engine/object.h"
#include "frame/qav_main.h"
#include "frame/qav_touch.h"
#include "frame/qav_touch_js.h"
#include "model/data.h"
#include "model/pool.h"
#include "scene/qav.h"

namespace uc {

void qav::_zzfun(std::vector<Fun_void> arr) {
  EngineLog::info("_zzfun");
  if (arr.empty()) return;
  if (!QavMain::_qavMain) {
    EngineLog::error("_zzfun: no per-frame driver in this scene; callbacks dropped");
    return;
  }
  // Each call runs one callback: with three, calls one to three return true and the fourth returns
  // false. An empty callback still uses up its call.
  QavMain::_qavMain->addFun([arr = std::move(arr), i = std::size_t{0}](float) mutable {
    if (i >= arr.size()) return false;
    // Advanced first: the callback may itself start more deferred work.
    const Fun_void& f = arr[i++];
    if (f) f();
    return true;
  });
}

// The counter is shared so that copies of the returned function count together. Passing 0 takes
// one off; any other number is added as it is. From 3, three calls with 0 leave 2, 1, 0, and the
// third runs fun.
Fun_int qav::_count(Fun_void fun, int num) {
  auto counter = std::make_shared<int>(num);
  return Fun_int([counter, fun = std::move(fun)](int n) {
    *counter += n == 0 ? -1 : n;
    if (*counter == 0 && fun) fun();
  });
}

void qav::_addButton(UiRect* tran, std::function<void()> act) {
  QavButton::addButton(tran, std::move(act));
}

void qav::_addTouch(SceneScript* js) { QavTouch_Js::addTouch(js); }

// Groups the direct children by the "_"-cut parts of their names: "hp_bar" goes under both "hp"
// and "bar". Empty parts are skipped, unlike in the registry. A null element gives an empty Data,
// not a null pointer.
std::shared_ptr<Data> qav::_data(UiRect* tran) {
  auto data = std::make_shared<Data>();
  if (!tran) {
    EngineLog::error("_data: no element");
    return data;
  }
  data->tran = tran;
  data->node.add(*tran);
  for (int i = 0; i < tran->childCount(); ++i) {
    UiRect* child = tran->child(i);
    std::string_view name = child->object().name();
    while (!name.empty()) {
      const std::size_t cut = name.find('_');
      const std::string_view part = name.substr(0, cut);
      if (!part.empty()) data->map[std::string(part)].add(*child);
      if (cut == std::string_view::npos) break;
      name.remove_prefix(cut + 1);
    }
  }
  return data;
}

// An unknown name is logged and gives null, so callers must check the result.
std::shared_ptr<Pool> qav::_pool(std::string_view name) {
  auto it = Pool::poolMap.find(name);
  if (it != Pool::poolMap.end()) return it->second;
  EngineLog::error("没有这个对象池 " + std::string(name));
  return nullptr;
}

}  // namespace uc
