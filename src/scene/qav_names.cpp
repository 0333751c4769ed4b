/*
 * Turns an element name into parts, a shape, registry keys and keyword groups, working on strings
 * alone. A caller starts with read, which cuts the name at "_" and picks the shape; childKeys and
 * groups then work from the Name it returns. keyword, textPieces and actionArgs each interpret one
 * "+"-cut group. No state is kept between calls, and the warning and error helpers return their
 * text for the caller to log.
 */
#include "scene/qav_names.h"

#include <charconv>

namespace uc::qav_names {

std::vector<std::string> cut(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = s.find(sep, from);
    if (at == std::string_view::npos) {
      // The piece after the last separator is added even when empty, so "a_" gives "a" and "", and
      // the result has at least one piece.
      out.emplace_back(s.substr(from));
      return out;
    }
    out.emplace_back(s.substr(from, at - from));
    from = at + 1;
  }
}

Name read(std::string_view name) {
  Name n;
  n.parts = cut(name, '_');
  const auto& p = n.parts;
  if (!p[0].empty()) {
    n.shape = Shape::Plain;
    n.scan = 0;
  } else if (p.size() >= 2 && !p[1].empty()) {
    // The scan starts at the key itself, so one part can serve as both: "_btn+play" registers the
    // key "btn+play" and also yields the group "btn", "play".
    n.shape = Shape::Key;
    n.key = p[1];
    n.scan = 1;
  } else if (p.size() >= 3 && !p[2].empty()) {
    n.shape = Shape::KeyTree;
    n.key = p[2];
    n.scan = 2;
  } else if (p.size() >= 3) {
    n.shape = Shape::Children;
    n.scan = 2;
  } else {
    n.shape = Shape::Nothing;  // a lone "_" or an empty name: nothing to read
    n.scan = p.size();
  }
  return n;
}

// Under the parent "__shop", a child "buy_icon" gets "shop.buy" and "shop.icon". Empty pieces are
// kept, so a child "_buy" gets "shop." as well as "shop.buy".
std::vector<std::string> childKeys(const Name& parent, std::string_view childName) {
  if (parent.shape != Shape::KeyTree && parent.shape != Shape::Children) return {};
  std::vector<std::string> keys = cut(childName, '_');
  if (parent.shape == Shape::KeyTree)
    for (std::string& k : keys) k = parent.key + "." + k;
  return keys;
}

std::vector<std::vector<std::string>> groups(const Name& name) {
  std::vector<std::vector<std::string>> out;
  for (std::size_t i = name.scan; i < name.parts.size(); ++i)
    out.push_back(cut(name.parts[i], '+'));
  return out;
}

Keyword keyword(std::span<const std::string> group) {
  if (group.empty()) return Keyword::Other;
  const std::string& k = group[0];
  if (k == "btn") return Keyword::Btn;
  if (k == "swallow") return Keyword::Swallow;
  if (k == "txt") return Keyword::Txt;
  if (k == "pool") return Keyword::Pool;
  return Keyword::Other;
}

const char* keywordText(Keyword k) {
  switch (k) {
    case Keyword::Btn: return "btn";
    case Keyword::Swallow: return "swallow";
    case Keyword::Txt: return "txt";
    case Keyword::Pool: return "pool";
    case Keyword::Other: break;
  }
  return "";
}

std::string bareWarning(Keyword k, std::string_view elementName) {
  if (k != Keyword::Btn && k != Keyword::Txt && k != Keyword::Pool) return {};
  return std::string("这个") + keywordText(k) +
         "没有参数的？是不是把+写成_了 当前节点名:" + std::string(elementName);
}

std::string noTextError(std::string_view elementName) {
  return "这个节点有txt，所以它必须要有组件Text :" + std::string(elementName);
}

// Odd positions are keys and even ones literals: "txt+gold+/+#max" gives saved "gold", literal
// "/", global "max". An empty key is skipped but its literal stays, which lets a text open with a
// literal, as in "txt++Gold: +gold".
std::vector<TextPiece> textPieces(std::span<const std::string> group) {
  std::vector<TextPiece> out;
  for (std::size_t i = 1; i < group.size(); i += 2) {
    const std::string& key = group[i];
    if (!key.empty()) {
      if (key.front() == '#')
        out.push_back({TextPiece::Kind::Global, key.substr(1)});
      else
        out.push_back({TextPiece::Kind::Saved, key});
    }
    if (i + 1 < group.size()) out.push_back({TextPiece::Kind::Literal, group[i + 1]});
  }
  return out;
}

std::vector<std::string> actionArgs(std::span<const std::string> tokens, std::size_t at,
                                    int count) {
  std::vector<std::string> args;
  for (int j = 1; j <= count; ++j) {
    const std::size_t k = at + static_cast<std::size_t>(j);
    args.push_back(k < tokens.size() ? tokens[k] : std::string());
  }
  return args;
}

bool relativeWindow(std::string_view name, int& up) {
  constexpr std::string_view kParent = "parent";
  if (name.empty() || name == "this") {
    up = 0;
    return true;
  }
  if (!name.starts_with(kParent)) return false;
  const std::string_view rest = name.substr(kParent.size());
  if (rest.empty()) {
    up = 1;
    return true;
  }
  // Checking each character first keeps a name such as "parentBox" or "parent2x" a registry key;
  // from_chars alone would accept the leading digits of "2x".
  for (char c : rest)
    if (c < '0' || c > '9') return false;
  const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), up);
  // Too many digits to count: no element has that many ancestors anyway.
  if (r.ec != std::errc{}) up = 1 << 30;
  return true;
}

}  // namespace uc::qav_names
