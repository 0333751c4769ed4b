#include "game/trace.h"

#include <cstdio>
#include <string>

#include "engine/scene.h"
#include "model/setting.h"
#include "scene/qav_ai.h"

namespace uc {

std::ostream* GameTrace::out_ = nullptr;

namespace {

std::string cellText(int v) {
  if (v < 0) return "null";
  // Appended, not "[" + ...: GCC 12 warns falsely (-Wrestrict) on that form.
  std::string t(1, '[');
  t += std::to_string(Setting::m_x(v));
  t += ',';
  t += std::to_string(Setting::m_y(v));
  t += ']';
  return t;
}

// Whole pixels: the pointer arrives in canvas pixels, and a replay must print the
// same bytes.
std::string num(float f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(f));
  return buf;
}

}  // namespace

// The stream is borrowed, not owned, so it must outlive the trace or be replaced by a null call
// first. The same call installs or removes the window hook, which keeps both in step.
void GameTrace::open(std::ostream* out) {
  out_ = out;
  QavAi::onWindow = out ? std::function<void(std::string_view, bool)>(&GameTrace::window) : nullptr;
}

// Neither argument is escaped here: callers pass free text through quote first. The frame is 0
// when no engine is running, and the flush after each line keeps earlier events if the program
// stops abruptly.
void GameTrace::write(std::string_view event, std::string_view fields) {
  if (!out_) return;
  const Engine* e = Engine::current();
  const long frame = e ? e->time().frameCount : 0;
  std::string s = "{\"frame\":" + std::to_string(frame) + ",\"ev\":\"";
  s += event;
  s += '"';
  if (!fields.empty()) {
    s += ',';
    s += fields;
  }
  s += "}\n";
  out_->write(s.data(), static_cast<std::streamsize>(s.size()));
  out_->flush();
}

void GameTrace::levelStart(int level, int size, int passes, const std::vector<int>& codes) {
  if (!out_) return;
  std::string f = "\"lv\":" + std::to_string(level) + ",\"size\":" + std::to_string(size) +
                  ",\"passes\":" + std::to_string(passes) + ",\"codes\":[";
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (i) f += ',';
    f += std::to_string(codes[i]);
  }
  f += ']';
  write("level", f);
}

void GameTrace::tap(Vec3 p, int cell, const rules::TapOutcome& o) {
  if (!out_) return;
  std::string f = "\"at\":[" + num(p.x) + "," + num(p.y) +
                  "],\"cell\":" + (Setting::m_in(cell) ? cellText(cell) : std::string("null")) +
                  ",\"outcome\":\"" + std::string(rules::tapName(o.kind)) + "\"";
  if (o.kind == rules::TapKind::Pointing && o.accused >= 0)
    f += ",\"accused\":" + cellText(o.accused);
  write("tap", f);
}

void GameTrace::line(std::string_view text) {
  if (out_) write("line", "\"text\":" + quote(head(text, 16)));
}

void GameTrace::box(int drawn) {
  if (out_) write("box", "\"outcome\":" + (drawn >= 0 ? std::to_string(drawn) : "null"));
}

void GameTrace::endText(std::string_view text, std::string_view note) {
  if (!out_) return;
  write("end", "\"text\":" + quote(text) + (note.empty() ? "" : ",\"note\":" + quote(note)));
}

void GameTrace::page(int page) {
  if (out_) write("page", "\"page\":" + std::to_string(page));
}

void GameTrace::saved(int level, bool held) {
  if (!out_) return;
  if (held)
    write("save", "\"lv\":" + std::to_string(level) + ",\"held\":true");
  else
    write("saved", "\"lv\":" + std::to_string(level));
}

void GameTrace::window(std::string_view key, bool shown) {
  if (out_) write("window", "\"key\":" + quote(key) + ",\"shown\":" + (shown ? "true" : "false"));
}

// Each count takes one byte plus the 10xxxxxx bytes that follow it, so valid UTF-8 is not cut
// inside a character: n = 1 on two three-byte characters returns 3 bytes.
std::string_view GameTrace::head(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < s.size() && count < n; ++count) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return s.substr(0, i);
}

std::string GameTrace::quote(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c == '\n') {
      out += "\\n";
      ++i;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      // Copy a well-formed sequence; anything else is replaced.
      const std::size_t len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
      // Bytes from 0xF5 up come out of the length choice as 3, so they are ruled out here. Stray
      // continuation bytes, 0xC0 and 0xC1 have length 0, and the size test stops a sequence cut
      // off by the end of the text.
      bool ok = len > 0 && c < 0xF5 && i + len <= s.size();
      for (std::size_t k = 1; ok && k < len; ++k)
        ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
      if (ok) {
        out.append(s.substr(i, len));
        i += len;
      } else {
        // Skips a single byte and tries again at the next, so a three-byte character missing its
        // last byte gives two replacements.
        out += "\xEF\xBF\xBD";
        ++i;
      }
    }
  }
  out += '"';
  return out;
}

}  // namespace uc
