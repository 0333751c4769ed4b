// Save files come from the player's disk and may be damaged or replaced: any bytes
// must open as a store (kept aside and replaced when damaged) that gives back what
// it is then given.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/log.h"
#include "engine/save_file.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path dir = [] {
    uc::EngineLog::setStderrEnabled(false);
    const fs::path base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
    return base / ("uc_fuzz_save_" + std::to_string(getpid()));
  }();
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  const fs::path file = dir / uc::SaveFile::kFileName;
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  uc::SaveFile s(file);
  (void)s.getInt("lv");
  (void)s.getFloat("lv");
  (void)s.getText("lv");
  (void)s.getInts("heros/hp");
  (void)s.getFloats("heros/atk");
  (void)s.getTexts("heros/name");
  (void)s.getPref("userIdentifier");
  (void)s.has("x");
  if (s.setInt("lv", 2) && s.getInt("lv") != 2) __builtin_trap();
  const std::string texts[] = {"a", ""};
  if (s.setTexts("heros/name", texts)) {
    auto back = s.getTexts("heros/name");
    if (!back || back->size() != 2) __builtin_trap();
  }
  return 0;
}
