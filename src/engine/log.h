// The engine log: information, warning and error lines to stderr and an optional
// file. Tests capture lines with LogCapture.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace uc {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

class EngineLog {
 public:
  static void info(std::string_view text) { write(LogLevel::Info, text); }
  static void warn(std::string_view text) { write(LogLevel::Warning, text); }
  static void error(std::string_view text) { write(LogLevel::Error, text); }
  static void write(LogLevel level, std::string_view text);
  // Also appends every line to this file (empty: none).
  static void setFile(const std::string& path);
  // Lines below this level are not printed to stderr (captures still see them).
  static void setStderrLevel(LogLevel level);
  static void setStderrEnabled(bool enabled);
};

// Records every log line while it lives; captures nest.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::vector<LogLine>& lines() const { return lines_; }
  bool contains(std::string_view fragment) const;
  bool contains(LogLevel level, std::string_view fragment) const;
  std::size_t count(LogLevel level) const;
  void clear() { lines_.clear(); }

 private:
  friend class EngineLog;
  std::vector<LogLine> lines_;
};

// Text read from a file, made safe to put in a log line or message: control
// characters (C0, DEL and C1) and bytes that are not UTF-8 are escaped (\n, \t, \r,
// \xNN, \u0085), so a file's content can neither break the line nor reach a terminal
// as a control sequence. Other UTF-8 stays as it is.
std::string escapeText(std::string_view text);
// The same in double quotes, with quotes and backslashes inside escaped too.
std::string quoteText(std::string_view text);

// Converts rich-text colour tags (<color=#rrggbb>..</color>, <b>..</b>) to terminal
// colours, or strips them when `ansi` is false.
std::string renderRichText(std::string_view text, bool ansi);

}  // namespace uc
