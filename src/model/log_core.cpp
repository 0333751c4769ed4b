/*
 * Builds log lines from lists of already formatted values and keeps a history of them. log1 and
 * log2 derive a tag from the caller's source location, record tag and values through log_save,
 * then let getColorStr build the line; log builds its arrow line first and records that. The
 * history is static state shared by all callers: log_key_list and log_value_list grow together, so
 * one index addresses the same record in both. log1, log2 and log return their line without
 * writing it to the engine log; log_show does write.
 */
#include "model/log_core.h"

#include <algorithm>
#include <cstdint>

#include "engine/log.h"

namespace uc {

// colorOf indexes this array, so reordering or resizing it changes the colours names get.
const std::array<std::string_view, 6> LogCore::colors = {"FF0000", "00FF00", "00FFFF",
                                                         "0000FF", "FFEB04", "FFFFFF"};
NameMap<bool> LogCore::logSaveMap;
std::vector<std::string> LogCore::logNameList;
std::vector<std::string> LogCore::log_key_list;
std::vector<std::string> LogCore::log_value_list;

namespace {

// The bare name out of a compiler's function signature: "void uc::A::touchOn(int)"
// gives "touchOn"; a lambda names the function it is written in.
std::string bareFunction(std::string_view sig) {
  // Cutting at the first parenthesis is what makes a lambda's signature yield the function around
  // it.
  std::size_t end = sig.find('(');
  if (end == std::string_view::npos) end = sig.size();
  std::string_view head = sig.substr(0, end);
  // Template arguments of the function itself.
  if (!head.empty() && head.back() == '>') {
    // Scans backwards and counts nesting, so the cut falls at the outermost bracket: "f<A<int>>"
    // reaches depth 2, returns to 0 at the first "<" and leaves "f".
    int depth = 0;
    for (std::size_t i = head.size(); i-- > 0;) {
      if (head[i] == '>') ++depth;
      if (head[i] == '<' && --depth == 0) {
        head = head.substr(0, i);
        break;
      }
    }
  }
  const std::size_t cut = head.find_last_of(": *&");
  return std::string(cut == std::string_view::npos ? head : head.substr(cut + 1));
}

std::string joinedTexts(const LogValues& vs) {
  std::string out;
  for (std::size_t i = 0; i < vs.size(); ++i) {
    if (i > 0) out += ", ";
    out += vs[i].text();
  }
  return out;
}

std::string mark(std::string_view color, std::string_view symbol) {
  std::string out = "<color=#";
  out += color;
  out += ">";
  out += symbol;
  out += "</color>";
  return out;
}

}  // namespace

LogCaller LogCaller::of(const SourceLocation& where) {
  LogCaller c;
  std::string_view path = where.file_name();
  const std::size_t slash = path.find_last_of("/\\");
  c.fileName = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  // Without a dot, find gives npos and the whole name is kept; "a.b.cpp" gives "a".
  c.baseName = c.fileName.substr(0, c.fileName.find('.'));
  c.funName = bareFunction(where.function_name());
  return c;
}

std::string_view LogCore::colorOf(std::string_view name) {
  // UTF-8 decoded to code points; those beyond the BMP count as two surrogates.
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < name.size();) {
    const auto b = static_cast<unsigned char>(name[i]);
    // The lead byte's high bits give the sequence length; a stray continuation byte counts as one
    // unit of its own value.
    const int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    std::uint32_t cp = len == 1 ? b : b & (0xFFu >> (len + 1));
    // The size check stops a sequence cut off at the end of the name from reading past it.
    for (int k = 1; k < len && i + static_cast<std::size_t>(k) < name.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(name[i + static_cast<std::size_t>(k)]) & 0x3Fu);
    // For example 0x1F600 leaves 0xF600, which adds 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      sum += 0xD800 + (cp >> 10);
      sum += 0xDC00 + (cp & 0x3FF);
    } else {
      sum += cp;
    }
    i += static_cast<std::size_t>(len);
  }
  // "a" sums to 97, and 97 % 6 = 1 picks 00FF00; an empty name sums to 0 and gets the first
  // colour.
  return colors[sum % colors.size()];
}

std::string LogCore::getLog(const LogValues& os) { return joinedTexts(os); }

std::string LogCore::getLog1(std::string_view str1, const LogValues& os) {
  // An empty list drops the prefix too.
  if (os.empty()) return {};
  return std::string(str1) + getLog(os);
}

void LogCore::log_save(std::string_view fileName_funName, const LogValues& vs) {
  const std::string head(fileName_funName.substr(0, fileName_funName.find(' ')));
  if (std::find(logNameList.begin(), logNameList.end(), head) == logNameList.end())
    logNameList.push_back(head);
  log_key_list.emplace_back(fileName_funName);
  log_value_list.push_back(getLog(vs));
}

std::string LogCore::getColorStr(std::string_view fileName_funName, const LogValues& vs) {
  // With this tag the function writes to the engine log itself, and returns the first value only
  // if it is text.
  if (fileName_funName == "log") {
    // A finished arrow line.
    EngineLog::info(std::to_string(vs.size()));
    EngineLog::info(get(vs));
    if (!vs.empty()) EngineLog::info(vs[0].text());
    return !vs.empty() && vs[0].isText() ? vs[0].text() : std::string();
  }
  const std::size_t space = fileName_funName.find(' ');
  const std::string_view base = fileName_funName.substr(0, space);
  const std::string_view fun =
      space == std::string_view::npos ? std::string_view() : fileName_funName.substr(space + 1);
  const std::string m = mark(colorOf(base), " █ ");
  std::string out(base);
  out += m;
  out += fun;
  out += m;
  out += getLog(vs);
  return out;
}

std::string LogCore::log1(const LogValues& vs, SourceLocation where) {
  const std::string tag = LogCaller::of(where).tag();
  log_save(tag, vs);
  return getColorStr(tag, vs);
}

std::string LogCore::log2(const LogValues& vs, SourceLocation where) {
  const LogCaller c = LogCaller::of(where);
  const std::string tag = c.tag();
  log_save(tag, vs);
  auto it = logSaveMap.find(c.baseName);
  // A file absent from the map counts as hidden, but its record has already been saved.
  return it != logSaveMap.end() && it->second ? getColorStr(tag, vs) : std::string();
}

std::string LogCore::log(const LogValues& vs, SourceLocation where) {
  const LogCaller c = LogCaller::of(where);
  // Hashes the name with its extension, while getColorStr hashes it without, so one file can have
  // two colours.
  const std::string arrow = mark(colorOf(c.fileName), " ▶ ");
  std::string line = arrow + c.baseName + arrow + c.funName;
  const std::size_t n = vs.size();
  std::size_t i = 0;
  // With an odd count the first value stands alone and pairing starts at the second: a, b, c gives
  // a, then "b, c".
  if (n % 2 == 1) {
    line += arrow + vs[0].text();
    i = 1;
  }
  for (; i < n; i += 2) {
    line += arrow + vs[i].text();
    if (i < n - 1) line += ", " + vs[i + 1].text();
  }
  log_save("log", {LogValue::ofText(line, true)});
  return line;
}

void LogCore::log_show(std::string_view pathName, const LogValues& vs) {
  EngineLog::info(getColorStr(pathName, vs));
}

void LogCore::logWarning(const LogValues& os) { EngineLog::warn(getLog(os)); }

std::string LogCore::get(const LogValues& values) { return "object[" + getLog(values) + "]"; }

}  // namespace uc
