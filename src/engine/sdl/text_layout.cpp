#include "engine/sdl/text_layout.h"

#include <algorithm>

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

// Whether a line holds one character only, punctuation aside: the orphan a
// paragraph must not end on.
bool isOrphan(std::string_view line) {
  int count = 0;
  for (std::size_t i = 0; i < line.size();) {
    const char32_t c = nextCodePoint(line, i);
    if (c == U' ' || c == U'\t' || c == U'\u3000') continue;
    if (kNoLineStart.find(c) != std::u32string_view::npos ||
        kNoLineEnd.find(c) != std::u32string_view::npos)
      continue;
    if (++count > 1) return false;
  }
  return count == 1;
}

}  // namespace

std::vector<std::string> wrapText(std::string_view text, float maxWidth, const MeasureFn& measure) {
  const std::vector<Token> tokens = tokenize(text);
  std::vector<std::string> lines;
  // Per line, the tokens it holds; kCut marks a line with part of a cut word on it.
  constexpr std::size_t kCut = static_cast<std::size_t>(-1);
  std::vector<std::vector<std::size_t>> held;
  std::string line;
  std::vector<std::size_t> lineTokens;
  std::size_t paragraph = 0;  // the first line of the paragraph being laid out
  const auto finish = [&] {
    trimTrailingSpaces(line);
    lines.push_back(std::move(line));
    held.push_back(std::move(lineTokens));
    line.clear();
    lineTokens.clear();
  };
  // A wrapped paragraph never ends on one character: the last whole piece of the line
  // before moves down to it, with the spaces that stood between them.
  const auto mendOrphan = [&] {
    const std::size_t n = lines.size();
    const auto cut = [&](const std::vector<std::size_t>& h) {
      return h.empty() || std::find(h.begin(), h.end(), kCut) != h.end();
    };
    if (n < paragraph + 2 || !isOrphan(lines[n - 1]) || cut(held[n - 1]) || cut(held[n - 2]))
      return;
    std::vector<std::size_t>& before = held[n - 2];
    std::size_t units = 0, last = 0;
    for (std::size_t k : before)
      if (tokens[k].kind == Kind::Unit) ++units, last = k;
    if (units < 2) return;
    std::string moved;
    for (std::size_t k = last; k < held[n - 1].front(); ++k) moved += tokens[k].text;
    std::string down = moved + lines[n - 1];
    if (measure(down) > maxWidth) return;
    std::string up;
    std::vector<std::size_t> kept;
    for (std::size_t k : before)
      if (k < last) up += tokens[k].text, kept.push_back(k);
    trimTrailingSpaces(up);
    lines[n - 2] = std::move(up);
    before = std::move(kept);
    lines[n - 1] = std::move(down);
    std::vector<std::size_t> now;
    for (std::size_t k = last; k < held[n - 1].front(); ++k) now.push_back(k);
    now.insert(now.end(), held[n - 1].begin(), held[n - 1].end());
    held[n - 1] = std::move(now);
  };
  bool afterNewline = false;
  for (std::size_t ti = 0; ti < tokens.size(); ++ti) {
    const Token& t = tokens[ti];
    if (t.kind == Kind::Newline) {
      finish();
      mendOrphan();
      paragraph = lines.size();
      afterNewline = true;
      continue;
    }
    // Spaces are dropped where a line was broken for width, not after "\n".
    if (t.kind == Kind::Space && line.empty() && !lines.empty() && !afterNewline) continue;
    afterNewline = false;
    std::string candidate = line + t.text;
    if (measure(candidate) <= maxWidth) {
      line = std::move(candidate);
      lineTokens.push_back(ti);
      continue;
    }
    if (t.kind == Kind::Space) {
      finish();
      continue;
    }
    if (!line.empty()) finish();
    if (measure(t.text) <= maxWidth) {
      line = t.text;
      lineTokens.push_back(ti);
      continue;
    }
    // Wider than a whole line: cut between characters, at least one a line. Nothing
    // moves onto or off the lines of a cut word.
    std::size_t i = 0;
    while (i < t.text.size()) {
      const std::size_t start = i;
      nextCodePoint(t.text, i);
      std::string next = line + t.text.substr(start, i - start);
      if (!line.empty() && measure(next) > maxWidth) {
        lineTokens.assign(1, kCut);
        finish();
        line = t.text.substr(start, i - start);
      } else {
        line = std::move(next);
      }
    }
    lineTokens.assign(1, kCut);
  }
  trimTrailingSpaces(line);
  if (!line.empty() || lines.empty() || text.back() == '\n') {
    lines.push_back(std::move(line));
    held.push_back(std::move(lineTokens));
    mendOrphan();
  }
  return lines;
}

}  // namespace uc
