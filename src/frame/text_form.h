// The default text form of values in bound texts and log lines: ints in plain
// decimal, floats in general format with at most seven significant digits,
// booleans as "True" and "False", an absent value as nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/math.h"

namespace uc {

std::string textOf(float v);
std::string textOf(double v);
inline std::string textOf(bool v) { return v ? "True" : "False"; }
inline std::string textOf(std::string_view v) { return std::string(v); }
inline std::string textOf(const std::string& v) { return v; }
inline std::string textOf(const char* v) { return v ? std::string(v) : std::string(); }
inline std::string textOf(std::nullptr_t) { return {}; }
std::string textOf(Vec2 v);
std::string textOf(Vec3 v);
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>) std::string
    textOf(T v) {
  return std::to_string(v);
}
inline std::string textOf(char c) { return std::string(1, c); }
template <class T>
std::string textOf(const std::optional<T>& v) {
  return v ? textOf(*v) : std::string();
}

}  // namespace uc
