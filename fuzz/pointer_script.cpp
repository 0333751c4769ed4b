// Pointer scripts are given on the command line: any text parses or names its bad line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<uc::PointerEvent> events;
  std::string error;
  if (!uc::parsePointerScript(text, events, error) && error.empty()) __builtin_trap();
  return 0;
}
