// JSON text from outside read in one pass: the document is built while the first key
// repeated within an object is noted and the nesting is bounded (the readers walk the
// tree by recursion). The faults come in the order of the separate checks this pass
// replaced: a fault of the text (jsonTextFault) wherever it lies, then the parser's,
// then the repeated key, which a caller may ignore (the document keeps the last value).
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace uc {

struct JsonRead {
  enum class Fault { None, Text, Syntax };
  nlohmann::json doc;  // the parser's document when fault is None
  Fault fault = Fault::None;
  std::string message;    // jsonTextFault's text, or the parser's exception text
  std::string duplicate;  // the first key repeated in an object, or empty
};

// Strict (nothing after the value) and without comments, as json::parse(text) is.
JsonRead readJsonText(std::string_view text, int maxDepth);

}  // namespace uc
