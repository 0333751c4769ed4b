// The core of the coloured per-caller log: lines of already formatted values, tagged
// with the source file and function of the code that logs, coloured with the engine's
// rich-text tags, and an in-memory history of everything logged. It sits in the model,
// the lowest layer that logs through it (the pools' debug entry); the formatting of
// values of every type, and so the full `Log`, is store/qav_log.h.
#pragma once

#include <array>
#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "frame/source_location.h"
#include "model/data.h"

namespace uc {

class LogValue;
// A value list, as the log entries take it: Log::log1({3, "a"}).
using LogValues = std::vector<LogValue>;
// The log with the formatting of every value type (store/qav_log.h).
struct Log;

// The code on whose behalf a line is logged.
struct LogCaller {
  std::string fileName;  // last path segment, extension included
  std::string baseName;  // file name up to its first "."
  std::string funName;   // the bare function name
  std::string tag() const { return baseName + " " + funName; }
  static LogCaller of(const SourceLocation& where);
};

// A value of a list: its text, made when the list is built. A value of any type but
// text is formatted by Log::get, so code passing one includes store/qav_log.h.
class LogValue {
 public:
  template <class T, class Format = Log>
  requires(!std::same_as<std::remove_cvref_t<T>, LogValue>) LogValue(const T& v)
      : text_(Format::get(v)),
        isText_(std::is_convertible_v<const T&, std::string_view> && !std::is_pointer_v<T>) {}
  LogValue(const char* s)
      : text_(s ? std::string(s) : std::string("null")), isText_(s != nullptr) {}
  // A value whose text is made already; `isText` as for a value of text.
  static LogValue ofText(std::string text, bool isText) {
    LogValue v("");
    v.text_ = std::move(text);
    v.isText_ = isText;
    return v;
  }
  const std::string& text() const { return text_; }
  bool isText() const { return isText_; }

 private:
  std::string text_;
  bool isText_;
};

struct LogCore {
  // Palette as RRGGBB: red, green, cyan, blue, yellow, white.
  static const std::array<std::string_view, 6> colors;
  // Show filter of log2, by source file base name.
  static NameMap<bool> logSaveMap;
  // Tag heads seen, first-seen order.
  static std::vector<std::string> logNameList;
  // One entry per record: its tag, and its values joined.
  static std::vector<std::string> log_key_list;
  static std::vector<std::string> log_value_list;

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

  // A value list as one value.
  static std::string get(const LogValues& values);
};

}  // namespace uc
