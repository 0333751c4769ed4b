// The coloured per-caller log: its core (lines, colours, history) is in
// model/log_core.h; here is the text of a value of every type, the scene's
// elements and the timelines' steps among them.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <deque>
#include <list>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "anim/zt.h"
#include "engine/math.h"
#include "frame/source_location.h"
#include "frame/text_form.h"
#include "model/data.h"
#include "model/log_core.h"
#include "model/node.h"

namespace uc {

// The coloured log (model/log_core.h) with the text of a value of every type.
struct Log : LogCore {
  // The number of each step factory formatted so far, by its address.
  static std::unordered_map<const void*, int> ZtFun_map;
  // The last number handed out; zt raises it before use, so numbering starts at 1.
  static int funId;

  // One value's text.
  using LogCore::get;
  template <class T>
  static std::string get(const T& value);
  static std::string get(const Node& node);
  static std::string get(std::nullptr_t) { return "null"; }
  // Catches C strings before the template's pointer branch, which would treat them as a pointer to
  // a single char. The null test matters because a std::string must not be built from a null
  // pointer.
  static std::string get(const char* s) { return s ? std::string(s) : "null"; }

 private:
  static std::string zt(const ZtFun& f);
};

namespace log_detail {
template <class R>
using Elem = std::remove_cvref_t<std::ranges::range_value_t<R>>;
// Text types are ranges of characters too; they are kept out so that they print as text, and
// LogValues is left to textOf.
template <class R>
concept Range = std::ranges::range<R> && !std::convertible_to<R, std::string_view> &&
                !std::same_as<R, LogValues>;
// A container with an allocator that is not a plain std::vector, such as std::list. Arrays, spans
// and vectors fall on the ArrayOf side: a vector of Vec2 prints as "Vec2[...]", a std::list of
// them as "List<Vec2>[...]".
template <class R>
concept ListLike = Range<R> &&(requires { typename R::allocator_type; }) &&
                   !std::same_as<R, std::vector<Elem<R>>>;
template <class R, class E>
concept RangeOf = Range<R> && std::same_as<Elem<R>, E>;
template <class R, class E>
concept ArrayOf = Range<R> && !ListLike<R> && std::same_as<Elem<R>, E>;
template <class R, class E>
concept ListOf = ListLike<R> && std::same_as<Elem<R>, E>;
template <class R>
std::string joined(const R& r, auto&& each) {
  std::string out;
  // A flag, not out.empty(), decides the separator, so an empty first element still gets its
  // comma: "" and "a" give ", a".
  bool first = true;
  for (const auto& e : r) {
    if (!first) out += ", ";
    first = false;
    out += each(e);
  }
  return out;
}
std::string vec2(Vec2 v);
}  // namespace log_detail

// The first matching branch wins. Pointers and optionals come first and call get again on what
// they hold, so an optional vector of ints prints as "int[...]" and an empty one as "null".
template <class T>
std::string Log::get(const T& value) {
  using namespace log_detail;
  if constexpr (std::is_pointer_v<T>) {
    return value ? get(*value) : std::string("null");
  } else if constexpr (requires {
                         value.has_value();
                         *value;
                       }) {
    return value ? get(*value) : std::string("null");
  } else if constexpr (ArrayOf<T, int>) {
    return "int[" + joined(value, [](int v) { return textOf(v); }) + "]";
  } else if constexpr (RangeOf<T, ZtFun>) {
    // RangeOf accepts vectors and lists alike, so both print under the same label.
    return "ZtFun[" + joined(value, [](const ZtFun& f) { return zt(f); }) + "]";
  } else if constexpr (ArrayOf<T, float>) {
    return "float[" + joined(value, [](float v) { return textOf(v); }) + "]";
  } else if constexpr (ArrayOf<T, std::string>) {
    return "string[" + joined(value, [](const std::string& v) { return v; }) + "]";
  } else if constexpr (ListOf<T, Vec2>) {
    return "List<Vec2>[" + joined(value, vec2) + "]";
  } else if constexpr (ArrayOf<T, Vec2>) {
    return "Vec2[" + joined(value, vec2) + "]";
  } else if constexpr (ListOf<T, int>) {
    return "list<ing>[" + joined(value, [](int v) { return textOf(v); }) + "]";
  } else if constexpr (RangeOf<T, UiRect*>) {
    return "list<UiRect>[" +
           joined(value, [](const UiRect* r) { return r ? r->object().name() : "null"; }) + "]";
  } else {
    // Whatever matched no branch needs a form that textOf accepts, or the call does not compile.
    return textOf(value);
  }
}

}  // namespace uc
