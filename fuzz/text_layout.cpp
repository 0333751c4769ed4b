// Scene texts are outside data: line layout over any bytes must neither crash nor
// lose a byte other than the spaces and line breaks it breaks at, and no line may be
// wider than asked unless it holds a single character.
#include <cstddef>
#include <cstdint>
#include <string>

// The layout has no SDL in it, but it lives in the SDL back end, which the fuzz build
// leaves out; its one source file is compiled in here.
#include "engine/sdl/text_layout.cpp"

namespace {

// Widths from 0 to 15 by code point, so zero-width characters occur too.
float measure(std::string_view s) {
  float w = 0;
  for (std::size_t i = 0; i < s.size();) w += static_cast<float>(uc::nextCodePoint(s, i) % 16);
  return w;
}

bool isBreak(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\u3000'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const float width = static_cast<float>(data[0]) / 2;  // 0 to 127.5
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::string> lines = uc::wrapText(text, width, measure);
  if (lines.empty()) __builtin_trap();
  for (const auto& line : lines) {
    std::size_t i = 0, count = 0;
    while (i < line.size()) uc::nextCodePoint(line, i), ++count;
    if (count > 1 && measure(line) > width) __builtin_trap();
  }
  // Every piece of the text is in the lines, in order, except dropped break characters;
  // matched line by line, since bytes joined across a break could read differently.
  std::size_t li = 0, at = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = uc::nextCodePoint(text, i);
    const std::string_view piece = text.substr(start, i - start);
    if (lines[li].compare(at, piece.size(), piece) == 0) {
      at += piece.size();
      continue;
    }
    // A break character kept at the start of a later line (a tab or space after "\n",
    // past the empty lines of "\n\n"): the old check took it for dropped and then
    // missed the bytes after it.
    if (isBreak(c) && at == lines[li].size()) {
      std::size_t k = li + 1;
      while (k < lines.size() && lines[k].empty()) ++k;
      if (k < lines.size() && lines[k].compare(0, piece.size(), piece) == 0) {
        li = k;
        at = piece.size();
        continue;
      }
    }
    if (isBreak(c)) continue;
    while (at == lines[li].size() && li + 1 < lines.size()) ++li, at = 0;
    if (lines[li].compare(at, piece.size(), piece) != 0) __builtin_trap();
    at += piece.size();
  }
  while (at == lines[li].size() && li + 1 < lines.size()) ++li, at = 0;
  if (at != lines[li].size() || li + 1 != lines.size()) __builtin_trap();
  return 0;
}
