// Engine log sinks: stderr (colour on a terminal), an optional file, captures.
#include "engine/log.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>

namespace uc {

namespace {
struct LogState {
  std::mutex mutex;
  std::vector<LogCapture*> captures;
  std::unique_ptr<std::ofstream> file;
  LogLevel stderrLevel = LogLevel::Info;
  bool stderrEnabled = true;
};
LogState& state() {
  static LogState s;
  return s;
}
const char* levelTag(LogLevel l) {
  switch (l) {
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    default: return "info";
  }
}
}  // namespace

void EngineLog::write(LogLevel level, std::string_view text) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  for (LogCapture* c : s.captures) c->lines_.push_back({level, std::string(text)});
  if (s.stderrEnabled && level >= s.stderrLevel) {
    static const bool tty = isatty(STDERR_FILENO) != 0;
    std::string line = renderRichText(text, tty);
    if (tty && level != LogLevel::Info)
      line = (level == LogLevel::Error ? "\x1b[31m" : "\x1b[33m") + line + "\x1b[0m";
    std::cerr << "[" << levelTag(level) << "] " << line << '\n';
  }
  if (s.file && *s.file) {
    *s.file << "[" << levelTag(level) << "] " << renderRichText(text, false) << '\n';
    s.file->flush();
  }
}

void EngineLog::setFile(const std::string& path) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.file.reset();
  if (!path.empty()) s.file = std::make_unique<std::ofstream>(path, std::ios::app);
}

void EngineLog::setStderrLevel(LogLevel level) {
  std::lock_guard lock(state().mutex);
  state().stderrLevel = level;
}

void EngineLog::setStderrEnabled(bool enabled) {
  std::lock_guard lock(state().mutex);
  state().stderrEnabled = enabled;
}

LogCapture::LogCapture() {
  std::lock_guard lock(state().mutex);
  state().captures.push_back(this);
}

LogCapture::~LogCapture() {
  std::lock_guard lock(state().mutex);
  auto& v = state().captures;
  std::erase(v, this);
}

bool LogCapture::contains(std::string_view fragment) const {
  for (const auto& l : lines_)
    if (l.text.find(fragment) != std::string::npos) return true;
  return false;
}

bool LogCapture::contains(LogLevel level, std::string_view fragment) const {
  for (const auto& l : lines_)
    if (l.level == level && l.text.find(fragment) != std::string::npos) return true;
  return false;
}

std::size_t LogCapture::count(LogLevel level) const {
  std::size_t n = 0;
  for (const auto& l : lines_) n += l.level == level ? 1 : 0;
  return n;
}

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string renderRichText(std::string_view text, bool ansi) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      const auto close = text.find('>', i);
      if (close != std::string_view::npos) {
        const std::string_view tag = text.substr(i + 1, close - i - 1);
        bool known = true;
        std::string code;
        if (tag.size() >= 13 && tag.substr(0, 7) == "color=#") {
          int rgb[3];
          for (int k = 0; k < 3; ++k) {
            const int hi = hexDigit(tag[7 + 2 * k]), lo = hexDigit(tag[8 + 2 * k]);
            rgb[k] = (hi < 0 || lo < 0) ? -1 : hi * 16 + lo;
          }
          if (rgb[0] < 0 || rgb[1] < 0 || rgb[2] < 0)
            known = false;
          else
            code = "\x1b[38;2;" + std::to_string(rgb[0]) + ";" + std::to_string(rgb[1]) + ";" +
                   std::to_string(rgb[2]) + "m";
        } else if (tag == "/color" || tag == "/b" || tag == "/i") {
          code = "\x1b[0m";
        } else if (tag == "b") {
          code = "\x1b[1m";
        } else if (tag == "i") {
          code = "\x1b[3m";
        } else {
          known = false;
        }
        if (known) {
          if (ansi) out += code;
          i = close + 1;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace uc
