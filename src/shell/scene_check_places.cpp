// Where in the file each message of the checker points: the line and column of the
// element it is about, found by walking the scene's JSON text once more, since the
// parsed document keeps no offsets.
#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/log.h"
#include "shell/scene_check.h"

namespace uc {

namespace {

// The offset of every element object, by the two path forms messages use: names
// ("Canvas/board"; the reader's errors escape them) and the reader's index form for an
// element without a usable name ("roots[0]", "Canvas/[2]").
class ElementPlaces {
 public:
  explicit ElementPlaces(std::string_view text) : t_(text) {
    ws();
    members([&](const std::string& key, std::size_t) {
      return key == "roots" ? elements("", "") : value();
    });
  }

  std::optional<std::size_t> find(const std::string& path) const {
    if (auto it = at_.find(path); it != at_.end()) return it->second;
    return std::nullopt;
  }

 private:
  bool eat(char c) {
    if (p_ < t_.size() && t_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }
  void ws() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\n' || t_[p_] == '\r' || t_[p_] == '\t'))
      ++p_;
  }
  // A string, decoded into `out` when given (\u escapes of the basic plane as UTF-8).
  bool string(std::string* out) {
    if (!eat('"')) return false;
    while (p_ < t_.size()) {
      const char c = t_[p_++];
      if (c == '"') return true;
      if (c != '\\') {
        if (out) out->push_back(c);
        continue;
      }
      if (p_ >= t_.size()) return false;
      const char e = t_[p_++];
      if (e == 'u') {
        if (p_ + 4 > t_.size()) return false;
        unsigned cp = 0;
        const char* digits = t_.data() + p_;
        if (std::from_chars(digits, digits + 4, cp, 16).ptr != digits + 4) return false;
        p_ += 4;
        if (out) appendUtf8(*out, cp);
        continue;
      }
      if (!out) continue;
      switch (e) {
        case 'n': out->push_back('\n'); break;
        case 't': out->push_back('\t'); break;
        case 'r': out->push_back('\r'); break;
        case 'b': out->push_back('\b'); break;
        case 'f': out->push_back('\f'); break;
        default: out->push_back(e);
      }
    }
    return false;
  }
  static void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  bool sees(char c) const { return p_ < t_.size() && t_[p_] == c; }
  // An object's members, `member(key, where the key starts)` reading each value.
  template <class Member>
  bool members(Member&& member) {
    if (!eat('{')) return false;
    ws();
    if (eat('}')) return true;
    for (;;) {
      ws();
      const std::size_t keyAt = p_;
      std::string key;
      if (!string(&key)) return false;
      ws();
      if (!eat(':')) return false;
      ws();
      if (!member(key, keyAt)) return false;
      ws();
      if (eat(',')) continue;
      return eat('}');
    }
  }
  // A list's items, `item(index)` reading each.
  template <class Item>
  bool items(Item&& item) {
    if (!eat('[')) return false;
    ws();
    if (eat(']')) return true;
    for (std::size_t i = 0;; ++i) {
      ws();
      if (!item(i)) return false;
      ws();
      if (eat(',')) continue;
      return eat(']');
    }
  }
  bool value() {
    if (p_ >= t_.size()) return false;
    if (sees('"')) return string(nullptr);
    if (sees('{')) return members([&](const std::string&, std::size_t) { return value(); });
    if (sees('[')) return items([&](std::size_t) { return value(); });
    while (p_ < t_.size() && t_[p_] != ',' && t_[p_] != '}' && t_[p_] != ']' && t_[p_] != ' ' &&
           t_[p_] != '\n' && t_[p_] != '\r' && t_[p_] != '\t')
      ++p_;
    return true;
  }
  // A list of elements under the parent of these paths ("" for the roots).
  bool elements(const std::string& parentNames, const std::string& parentEscaped) {
    if (!sees('[')) return value();
    return items([&](std::size_t i) { return element(parentNames, parentEscaped, i); });
  }
  bool element(const std::string& parentNames, const std::string& parentEscaped, std::size_t i) {
    const std::size_t start = p_;
    const std::string indexPath = parentEscaped.empty()
                                      ? "roots[" + std::to_string(i) + "]"
                                      : parentEscaped + "/[" + std::to_string(i) + "]";
    at_.emplace(indexPath, start);
    if (!sees('{')) return value();
    // The name comes before the children in any order of fields; they wait for it.
    std::string name;
    bool named = false;
    std::size_t namedAt = start, childrenAt = std::string::npos;
    const bool read = members([&](const std::string& key, std::size_t keyAt) {
      if (key == "name" && sees('"')) {
        namedAt = keyAt;
        return named = string(&name);
      }
      if (key == "children") childrenAt = p_;
      return value();
    });
    if (!read) return false;
    const std::size_t end = p_;
    const std::string names = parentNames.empty() ? name : parentNames + "/" + name;
    const std::string escaped =
        parentEscaped.empty() ? escapeText(name) : parentEscaped + "/" + escapeText(name);
    if (named) {
      at_.emplace(names, namedAt);
      at_.emplace(escaped, namedAt);
      at_[indexPath] = namedAt;
    }
    if (childrenAt != std::string::npos) {
      p_ = childrenAt;
      elements(named ? names : indexPath, named ? escaped : indexPath);
      p_ = end;
    }
    return true;
  }

  std::string_view t_;
  std::size_t p_ = 0;
  std::map<std::string, std::size_t> at_;
};

// 1-based line and column (in characters) of a byte offset.
std::pair<int, int> lineAndColumn(std::string_view text, std::size_t offset) {
  int line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
  return {line, column};
}

// The number right after the first `lead` in `text`; `rest` gets what follows it.
std::optional<std::size_t> numberAfter(std::string_view text, std::string_view lead,
                                       std::string_view* rest = nullptr) {
  const std::size_t at = text.find(lead);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t n = 0;
  const char* from = text.data() + at + lead.size();
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(from, end, n);
  if (r.ptr == from) return std::nullopt;
  if (rest) *rest = std::string_view(r.ptr, static_cast<std::size_t>(end - r.ptr));
  return n;
}

// "line L, column C": both numbers, the second right after the first.
std::optional<std::pair<std::size_t, std::size_t>> numbersAfter(std::string_view text,
                                                                std::string_view lead,
                                                                std::string_view between) {
  std::string_view rest;
  const auto first = numberAfter(text, lead, &rest);
  if (!first || !rest.starts_with(between)) return std::nullopt;
  const auto second = numberAfter(rest, between);
  if (!second) return std::nullopt;
  return std::pair{*first, *second};
}

}  // namespace

void placeMessages(SceneCheck& c, std::string_view text) {
  const ElementPlaces places(text);
  const auto place = [&](const std::string& path) -> std::pair<int, int> {
    if (path.empty() || path == "(file)") return {1, 1};
    if (auto at = places.find(path)) return lineAndColumn(text, *at);
    return {0, 0};
  };
  for (SceneCheck::Message& m : c.messages) std::tie(m.line, m.column) = place(m.path);
  if (c.readError.empty()) return;
  // The reader's own positions: a parser's line and column, or a byte.
  if (const auto lc = numbersAfter(c.readWhat, "line ", ", column "); lc) {
    c.readLine = static_cast<int>(lc->first);
    c.readColumn = static_cast<int>(lc->second);
  } else if (const auto b = numberAfter(c.readWhat, "at byte ")) {
    std::tie(c.readLine, c.readColumn) = lineAndColumn(text, *b);
  } else {
    std::tie(c.readLine, c.readColumn) = place(c.readWhere);
  }
}

}  // namespace uc
