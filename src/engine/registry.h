// Component and script classes by the type name used in scene files.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"

namespace uc {

class ComponentRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;
  // Registers a type; a second registration of the same name replaces the first.
  static void add(std::string name, Factory factory);
  // A new instance, or null when the name is unknown.
  static std::unique_ptr<Component> make(std::string_view name);
  static bool has(std::string_view name);
  static std::vector<std::string> names();
};

namespace detail {
struct ComponentRegistrar {
  ComponentRegistrar(const char* name, ComponentRegistry::Factory f) {
    ComponentRegistry::add(name, std::move(f));
  }
};
}  // namespace detail

// Registers a default-constructible component or script class under its type name,
// when the class is written: `UC_REGISTER_COMPONENT(QavMain)`.
#define UC_REGISTER_COMPONENT(Class)                                     \
  static const ::uc::detail::ComponentRegistrar uc_registrar_##Class {   \
#Class, [] { return std::unique_ptr<::uc::Component>(new Class()); } \
  }

}  // namespace uc
