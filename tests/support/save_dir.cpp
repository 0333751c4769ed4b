// Every test binary keeps saved values in a scratch folder of its own process, so no
// test writes into the player's real save file or sees another run's values.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_path.h"

namespace {

std::filesystem::path& saveDir() {
  static std::filesystem::path dir;
  return dir;
}

const bool kSaveDirSet = [] {
  std::error_code ec;
  saveDir() = std::filesystem::temp_directory_path(ec) / ("uc_saves_" + uc::test::processId());
  std::filesystem::create_directories(saveDir(), ec);
  setenv("UC_SAVE_DIR", saveDir().c_str(), 1);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(saveDir(), ignored);
  });
  return true;
}();

}  // namespace
