// Touch handlers found by name on a scene script. The prefix of the handler methods
// is the current name of the script's object, so renaming the object switches the
// script to another set of handlers, or to none. A handler is a public method
// `bool <prefix><Phase>(UiRect* col, Vec3 p)`, listed in the registration table
// where the script class is written:
//
//   UC_TOUCH_METHOD(Board, touchOn);
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "engine/math.h"
#include "engine/object.h"
#include "frame/qav_touch.h"

namespace uc {

using TouchFun = std::function<bool(UiRect* col, Vec3 v)>;

// Registration table from (script class, method name) to the method.
class TouchMethods {
 public:
  using Method = bool (*)(SceneScript& js, UiRect* col, Vec3 v);
  // A second registration of the same pair replaces the first.
  static void add(std::type_index type, std::string name, Method method);
  // The method, or null.
  static Method find(std::type_index type, std::string_view name);
};

namespace detail {
struct TouchMethodRegistrar {
  TouchMethodRegistrar(std::type_index type, const char* name, TouchMethods::Method m) {
    TouchMethods::add(type, name, m);
  }
};
}  // namespace detail

// Registers `Class::method` under its own name. The cast makes a method with any
// other signature a compile error.
#define UC_TOUCH_METHOD(Class, method)                                                   \
  static const ::uc::detail::TouchMethodRegistrar uc_touch_##Class##_##method {          \
    typeid(Class), #method, [](::uc::SceneScript& js, ::uc::UiRect* col, ::uc::Vec3 v) { \
      constexpr bool (Class::*m)(::uc::UiRect*, ::uc::Vec3) = &Class::method;            \
      return (static_cast<Class&>(js).*m)(col, v);                                       \
    }                                                                                    \
  }

class QavTouch_Js : public QavTouch1 {
 public:
  // One handler set: a callback per phase.
  struct Data {
    TouchFun On, Move, Up, Out, End;
  };

  std::unordered_map<std::string, std::shared_ptr<Data>> map;
  SceneScript* js = nullptr;
  std::type_index type{typeid(void)};
  UiRect* tran = nullptr;
  // The set chosen at the last press; kept for the whole gesture.
  std::shared_ptr<Data> nowData;

  void init(SceneScript* _js);
  // Makes the script the main touch target of the current driver (`qav::_addTouch`):
  // its object gets a 2-D box collider unless it has one and is renamed "touch", and
  // a handler bound to the script is registered. Without a script or a driver the
  // error log says so and nothing is registered.
  static void addTouch(SceneScript* js);
  // The method name1 + name2 of the script's class bound to the script, or the
  // shared default (accept, do nothing).
  TouchFun getFun(std::string_view name1, std::string_view name2) const;
  // Builds and stores the set for a prefix, replacing any earlier one.
  std::shared_ptr<Data> add(const std::string& name);

  bool On(UiRect* col, Vec3 p) override;
  bool Move(UiRect* col, Vec3 p) override;
  void Up(UiRect* col, Vec3 p) override;
  void Out(UiRect* col, Vec3 p) override;
  void End(UiRect* col, Vec3 p) override;

  static const TouchFun& defaultFun();
};

}  // namespace uc
