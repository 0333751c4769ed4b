/*
 * Escapes control bytes in a refusal's text, so that a newline inside it cannot split the message.
 */
#include "app/one_line.h"

namespace uc::cli {

int refuse(std::ostream& err, const std::string& tool, const std::string& line, int code) {
  err << tool << ": " << oneLine(line) << '\n';
  return code;
}

std::string oneLine(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Unsigned, because where char is signed a UTF-8 byte like 0xe6 is negative and would pass `u
    // < 0x20`.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace uc::cli
