// Scene files come from disk and may be hand-edited: any bytes must give a scene or
// an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  uc::SceneFileResult r = uc::readSceneText(text, "fuzz.json", "fuzz", 0);
  if (!r.scene && r.error.empty()) __builtin_trap();
  return 0;
}
