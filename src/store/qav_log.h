// The coloured per-caller log: value lists turned into lines tagged with the
// source file and function of the code that logs, coloured with the engine's
// rich-text tags, and an in-memory history of everything logged.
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
#include "model/node.h"

namespace uc {

class LogValue;
// A value list, as the log entries take it: Log::log1({3, "a"}).
using LogValues = std::vector<LogValue>;

// The code on whose behalf a line is logged.
struct LogCaller {
  std::string fileName;  // last path segment, extension included
  std::string baseName;  // file name up to its first "."
  std::string funName;   // the bare function name
  std::string tag() const { return baseName + " " + funName; }
  static LogCaller of(const SourceLocation& where);
};

struct Log {
  // Palette as RRGGBB: red, green, cyan, blue, yellow, white.
  static const std::array<std::string_view, 6> colors;
  // Show filter of log2, by source file base name.
  static NameMap<bool> logSaveMap;
  // Tag heads seen, first-seen order.
  static std::vector<std::string> logNameList;
  // One entry per record: its tag, and its values joined.
  static std::vector<std::string> log_key_list;
  static std::vector<std::string> log_value_list;
  // The number of each step factory formatted so far, by its address.
  static std::unordered_map<const void*, int> ZtFun_map;
  static int funId;

  // A caller passing its own caller's location names that code instead (wrappers
  // such as a pool's or a tween's log entry do).
  static std::string log1(const LogValues& vs, SourceLocation where = SourceLocation::current());
  // As log1, but gives the line only when logSaveMap shows the caller's file.
  static std::string log2(const LogValues& vs, SourceLocation where = SourceLocation::current());
  // The arrow line: values read as name, value pairs.
  static std::string log(const LogValues& vs, SourceLocation where = SourceLocation::current());
  static void log_show(std::string_view pathName, const LogValues& vs);
  static void logWarning(const LogValues& os);
  static void log_save(std::string_view fileName_funName, const LogValues& vs);
  static std::string getColorStr(std::string_view fileName_funName, const LogValues& vs);
  static std::string getLog(const LogValues& os);
  static std::string getLog1(std::string_view str1, const LogValues& os);

  // Colour of a name: the sum of its UTF-16 code units, modulo 6.
  static std::string_view colorOf(std::string_view name);

  // One value's text.
  template <class T>
  static std::string get(const T& value);
  static std::string get(const Node& node);
  static std::string get(const LogValues& values);
  static std::string get(std::nullptr_t) { return "null"; }
  static std::string get(const char* s) { return s ? std::string(s) : "null"; }

 private:
  static std::string zt(const ZtFun& f);
};

namespace log_detail {
template <class R>
using Elem = std::remove_cvref_t<std::ranges::range_value_t<R>>;
template <class R>
concept Range = std::ranges::range<R> && !std::convertible_to<R, std::string_view> &&
                !std::same_as<R, LogValues>;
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

// A value of a list: its text, made when the list is built.
class LogValue {
 public:
  template <class T>
  requires(!std::same_as<std::remove_cvref_t<T>, LogValue>) LogValue(const T& v)
      : text_(Log::get(v)),
        isText_(std::is_convertible_v<const T&, std::string_view> && !std::is_pointer_v<T>) {}
  LogValue(const char* s) : text_(Log::get(s)), isText_(s != nullptr) {}
  const std::string& text() const { return text_; }
  bool isText() const { return isText_; }

 private:
  std::string text_;
  bool isText_;
};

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
    return textOf(value);
  }
}

}  // namespace uc
