// No store test may reach the player's own save file: the default folder is a
// scratch one.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_path.h"

namespace {
struct ScratchSaveFolder : ::testing::Environment {
  void SetUp() override { setenv("UC_SAVE_DIR", uc::test::tempPath("default_save").c_str(), 1); }
};
[[maybe_unused]] auto* const env = ::testing::AddGlobalTestEnvironment(new ScratchSaveFolder);
}  // namespace
