/*
 * Keeps one map from type name to factory, filled by static registrar objects during static
 * initialisation and read when a component is made by name. The engine's own types, at the end,
 * register through the same `add` as the others.
 */
#include "engine/registry.h"

#include <map>

namespace uc {

namespace {
// Built on the first call, so a registrar in another source file finds the map ready whatever the
// order of static initialisation. `std::less<>` lets lookups take a string_view without building a
// string.
std::map<std::string, ComponentRegistry::Factory, std::less<>>& table() {
  static std::map<std::string, ComponentRegistry::Factory, std::less<>> t;
  return t;
}
}  // namespace

void ComponentRegistry::add(std::string name, Factory factory) {
  table()[std::move(name)] = std::move(factory);
}

std::unique_ptr<Component> ComponentRegistry::make(std::string_view name) {
  auto it = table().find(name);
  if (it == table().end()) return nullptr;
  return it->second();
}

bool ComponentRegistry::has(std::string_view name) { return table().count(name) > 0; }

// Sorted by name, as the map keeps its keys in order.
std::vector<std::string> ComponentRegistry::names() {
  std::vector<std::string> out;
  for (const auto& [k, v] : table()) out.push_back(k);
  return out;
}

// The engine's own components.
static const detail::ComponentRegistrar builtinText{
    "Text", [] { return std::unique_ptr<Component>(new UiText()); }};
static const detail::ComponentRegistrar builtinImage{
    "Image", [] { return std::unique_ptr<Component>(new UiImage()); }};
static const detail::ComponentRegistrar builtinCanvas{
    "Canvas", [] { return std::unique_ptr<Component>(new Canvas()); }};
static const detail::ComponentRegistrar builtinCollider{
    "BoxCollider2D", [] { return std::unique_ptr<Component>(new BoxCollider2D()); }};
static const detail::ComponentRegistrar builtinAudio{
    "AudioSource", [] { return std::unique_ptr<Component>(new AudioSource()); }};

}  // namespace uc
