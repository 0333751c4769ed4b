// Reading element names: the small language the registry rebuild applies and the scene
// checker reports. "_" cuts a name into parts, the leading parts decide registration,
// and each later part cut at "+" is a keyword group. One reading serves both, so what
// the checker shows is what a scene load does.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace uc::qav_names {

// Cuts at every `sep`; empty pieces count ("_a" gives "" and "a").
std::vector<std::string> cut(std::string_view s, char sep);

enum class Shape {
  Plain,     // no leading "_": nothing registered
  Key,       // "_K...": the element under K
  KeyTree,   // "__K...": the element under K, each direct child under K "." part
  Children,  // "___..." or "__": each direct child under the parts of its name
  Nothing,   // a lone "_" or an empty name
};

struct Name {
  Shape shape = Shape::Plain;
  std::string key;  // K for Key and KeyTree
  std::vector<std::string> parts;
  std::size_t scan = 0;  // first part read as a keyword group
};
Name read(std::string_view name);

// The keys a direct child is registered under because of its parent's shape.
std::vector<std::string> childKeys(const Name& parent, std::string_view childName);

// The "+"-cut groups of the parts from the scanning start on, in part order.
std::vector<std::vector<std::string>> groups(const Name& name);

enum class Keyword { Other, Btn, Swallow, Txt, Pool };
Keyword keyword(std::span<const std::string> group);
const char* keywordText(Keyword k);

// What the rebuild logs for a keyword group with no arguments; empty for the others.
std::string bareWarning(Keyword k, std::string_view elementName);
// What the rebuild logs for a scene without these.
inline constexpr std::string_view kNoCamera =
    "registry rebuild: the scene has no object named \"Main Camera\"";
inline constexpr std::string_view kNoCanvas =
    "registry rebuild: the scene has no root with a canvas";
// What it logs for a "txt" group on an element without a text component.
std::string noTextError(std::string_view elementName);

// A live text's getters, in shown order.
struct TextPiece {
  enum class Kind { Saved, Global, Literal };
  Kind kind;
  std::string text;  // the saved property, the variable (without "#"), or the literal
};
std::vector<TextPiece> textPieces(std::span<const std::string> group);

// The arguments of the action at token `at` taking `count` strings; missing ones read
// as empty.
std::vector<std::string> actionArgs(std::span<const std::string> tokens, std::size_t at, int count);

// How a game action with more strings than that is refused, and an unknown name.
inline constexpr int kMaxActionStrings = 5;
inline constexpr std::string_view kUnknownAction = "没有定义这个函数";
inline constexpr std::string_view kTooManyStrings = "额外的string参数最多为5";

// One action of a button's chain as a release runs it.
struct ActionStep {
  std::size_t at = 0;  // token index of the name
  std::string name;
  std::optional<int> strings;  // none: unknown, the chain stops here
  std::vector<std::string> args;
};
// Walks a "btn" group (keyword at 0) with the argument count of each name.
template <class CountOf>
std::vector<ActionStep> walkActions(std::span<const std::string> group, CountOf countOf) {
  std::vector<ActionStep> steps;
  for (std::size_t i = 1; i < group.size();) {
    ActionStep s{i, group[i], countOf(group[i]), {}};
    if (!s.strings) {
      steps.push_back(std::move(s));
      break;
    }
    s.args = actionArgs(group, i, *s.strings);
    i += static_cast<std::size_t>(*s.strings) + 1;
    steps.push_back(std::move(s));
  }
  return steps;
}

// A window group name that the acting element resolves itself ("", "this", "parent",
// "parent" + digits) rather than a registry key; `up` is how many ancestors up.
bool relativeWindow(std::string_view name, int& up);

}  // namespace uc::qav_names
