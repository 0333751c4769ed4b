#include "engine/sdl/text_layout.h"

namespace uc {

char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  if (i + static_cast<std::size_t>(len) > s.size()) len = 1;
  for (int k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80) len = 1;
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += static_cast<std::size_t>(len);
  return cp;
}

namespace {

constexpr std::u32string_view kNoLineStart = U"，。？！、；：）》」』】〕〉〗”’…—·～％,.?!;:)]}%";
constexpr std::u32string_view kNoLineEnd = U"（《「『【〔〈〖“‘([{";

bool isCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

enum class Kind { Unit, Space, Newline };

struct Token {
  std::string text;
  Kind kind;
};

// Cuts the text into pieces that must not be split across lines.
std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> out;
  bool glueNext = false;  // the previous piece ended with opening punctuation
  bool inWord = false;    // the last piece is a Latin word still growing
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = nextCodePoint(text, i);
    const std::string_view piece = text.substr(start, i - start);
    if (c == U'\n') {
      out.push_back({{}, Kind::Newline});
      glueNext = inWord = false;
    } else if (c == U' ' || c == U'\t' || c == U'\u3000') {
      out.push_back({std::string(piece), Kind::Space});
      glueNext = inWord = false;
    } else if (kNoLineStart.find(c) != std::u32string_view::npos && !out.empty() &&
               out.back().kind == Kind::Unit) {
      out.back().text += piece;
      inWord = false;
    } else if (glueNext || (inWord && !isCjk(c))) {
      out.back().text += piece;
      glueNext = kNoLineEnd.find(c) != std::u32string_view::npos;
      inWord = !isCjk(c) && !glueNext;
    } else {
      out.push_back({std::string(piece), Kind::Unit});
      glueNext = kNoLineEnd.find(c) != std::u32string_view::npos;
      inWord = !isCjk(c) && !glueNext;
    }
  }
  return out;
}

void trimTrailingSpaces(std::string& s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  while (s.size() >= 3 && s.compare(s.size() - 3, 3, "\u3000") == 0) s.resize(s.size() - 3);
}

}  // namespace

std::vector<std::string> wrapText(std::string_view text, float maxWidth, const MeasureFn& measure) {
  std::vector<std::string> lines;
  std::string line;
  const auto finish = [&] {
    trimTrailingSpaces(line);
    lines.push_back(std::move(line));
    line.clear();
  };
  bool afterNewline = false;
  for (const Token& t : tokenize(text)) {
    if (t.kind == Kind::Newline) {
      finish();
      afterNewline = true;
      continue;
    }
    // Spaces are dropped where a line was broken for width, not after "\n".
    if (t.kind == Kind::Space && line.empty() && !lines.empty() && !afterNewline) continue;
    afterNewline = false;
    std::string candidate = line + t.text;
    if (measure(candidate) <= maxWidth) {
      line = std::move(candidate);
      continue;
    }
    if (t.kind == Kind::Space) {
      finish();
      continue;
    }
    if (!line.empty()) finish();
    if (measure(t.text) <= maxWidth) {
      line = t.text;
      continue;
    }
    // Wider than a whole line: cut between characters, at least one a line.
    std::size_t i = 0;
    while (i < t.text.size()) {
      const std::size_t start = i;
      nextCodePoint(t.text, i);
      std::string next = line + t.text.substr(start, i - start);
      if (!line.empty() && measure(next) > maxWidth) {
        finish();
        line = t.text.substr(start, i - start);
      } else {
        line = std::move(next);
      }
    }
  }
  trimTrailingSpaces(line);
  if (!line.empty() || lines.empty() || text.back() == '\n') lines.push_back(std::move(line));
  return lines;
}

}  // namespace uc
