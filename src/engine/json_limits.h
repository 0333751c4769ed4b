// Checks of JSON text from outside, whose fault comes before the parser's: the readers
// walk the parsed tree by recursion, so nesting is bounded, where no input can exhaust
// the stack; and a NUL byte, which the parser takes for the end of the text (so that
// garbage after it passed unseen), is refused. readJsonText (engine/json_read.h) runs
// this scan only on texts whose parse stopped or that hold a NUL.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace uc {

// A fault of the text ("nested deeper than 64 levels at byte 812"), or nothing.
inline std::optional<std::string> jsonTextFault(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0') return "a NUL byte at byte " + std::to_string(i);
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > maxDepth)
        return "nested deeper than " + std::to_string(maxDepth) + " levels at byte " +
               std::to_string(i);
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace uc
