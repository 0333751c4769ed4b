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
// The mutex guards every field here. The capture pointers are borrowed: each LogCapture adds
// itself on construction and removes itself on destruction.
struct LogState {
  std::mutex mutex;
  std::vector<LogCapture*> captures;
  std::unique_ptr<std::ofstream> file;
  LogLevel stderrLevel = LogLevel::Info;
  bool stderrEnabled = true;
};
// Built on first use, so a log call made while other statics are being initialised finds it ready.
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
  // Held until the function returns, so lines from several threads do not mix and no capture
  // leaves the list during the loop. The mutex is not recursive: nothing called from here may log.
  std::lock_guard lock(s.mutex);
  // Captures get the text as passed in, unescaped and whatever the stderr settings are.
  for (LogCapture* c : s.captures) c->lines_.push_back({level, std::string(text)});
  // Messages quote names and values read from files: what is written out is one line
  // with no control byte of its own (the colours below are added after).
  const bool toStderr = s.stderrEnabled && level >= s.stderrLevel;
  // Escaping must come before renderRichText, or the escape codes that it adds would be turned
  // into visible \x1b text. With neither sink in use the work is skipped.
  const std::string safe = toStderr || s.file ? escapeText(text) : std::string();
  if (toStderr) {
    static const bool tty = isatty(STDERR_FILENO) != 0;
    std::string line = renderRichText(safe, tty);
    if (tty && level != LogLevel::Info)
      line = (level == LogLevel::Error ? "\x1b[31m" : "\x1b[33m") + line + "\x1b[0m";
    std::cerr << "[" << levelTag(level) << "] " << line << '\n';
  }
  // A stream that failed to open or write tests false; stderr and the captures carry on without
  // it.
  if (s.file && *s.file) {
    *s.file << "[" << levelTag(level) << "] " << renderRichText(safe, false) << '\n';
    // Flushed after each line, so the last messages are in the file even if the program then
    // crashes.
    s.file->flush();
  }
}

void EngineLog::setFile(const std::string& path) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  // The old file is closed before the new one opens, and append mode keeps what that file already
  // held.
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

// Removes by address rather than from the end, so captures may end in any order.
LogCapture::~LogCapture() {
  std::lock_guard lock(state().mutex);
  auto& v = state().captures;
  std::erase(v, this);
}

// The search is case-sensitive, and an empty fragment matches as soon as one line was captured.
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
// Gives 0 to 15, or -1 so that renderRichText can reject the tag.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

namespace {
// The length of the well-formed UTF-8 sequence at the start of `s` (no overlongs,
// surrogates or code points past U+10FFFF), or 0.
std::size_t utf8Length(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // The bound is tested first, so a sequence cut off by the end of the text counts as malformed.
  // Only b(0) is read unchecked: `s` must not be empty.
  const auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  // C0 and C1 could only begin overlong forms of ASCII, so lead bytes start at C2.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    // After E0, a second byte below A0 would encode something under U+0800, which fits in two
    // bytes. After ED, A0 and above would give the surrogates from U+D800.
    if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0)) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    // After F0, a second byte below 90 would encode something under U+10000; after F4, 90 and
    // above would pass U+10FFFF.
    if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) >= 0x90)) return 0;
    return 4;
  }
  return 0;
}
}  // namespace

namespace {
std::string escapeBytes(std::string_view text, bool quotes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = utf8Length(text.substr(i));
    if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      // A C1 control character, U+0080 to U+009F.
      out += "\\u00";
      out += kHex[(text[i + 1] >> 4) & 0xF];
      out += kHex[text[i + 1] & 0xF];
    } else if (n > 1) {
      out.append(text, i, n);
    } else if (quotes && (c == '\\' || c == '"')) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c >= 0x7F) {
      // Malformed bytes end up here too: FF becomes \xff, just as the escape character becomes
      // \x1b.
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
    // A malformed byte has length 0 but still advances by one, so the loop ends and a valid
    // sequence right after it is recognised.
    i += n > 1 ? n : 1;
  }
  return out;
}

}  // namespace

std::string escapeText(std::string_view text) { return escapeBytes(text, false); }

std::string quoteText(std::string_view text) { return '"' + escapeBytes(text, true) + '"'; }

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
        // Seven characters of prefix and six hex digits make 13, so the indexes below, up to 12,
        // stay inside the tag.
        if (tag.size() >= 13 && tag.substr(0, 7) == "color=#") {
          int rgb[3];
          for (int k = 0; k < 3; ++k) {
            const int hi = hexDigit(tag[7 + 2 * k]), lo = hexDigit(tag[8 + 2 * k]);
            // "ff8000" gives 255, 128 and 0; a single bad digit makes the whole tag unknown.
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
    // An unknown tag loses nothing: only its "<" is copied here and the search resumes behind it.
    // In "< <b>" the first "<" is therefore printed and the <b> is still recognised.
    out += text[i++];
  }
  return out;
}

}  // namespace uc
