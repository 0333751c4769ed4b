// This binary's tests look at what a scene load leaves before the rebuild, so the
// engine does not run the framework's hooks here; the rebuild tests turn them on.
// No test may reach the player's own save file: the default folder is a scratch one.
#include <gtest/gtest.h>

#include <cstdlib>

#include "scene/qav_hooks.h"
#include "support/temp_path.h"

namespace {
[[maybe_unused]] const bool hooksOff = (uc::QavHooks::enabled = false, true);
struct ScratchSaveFolder : ::testing::Environment {
  void SetUp() override { setenv("UC_SAVE_DIR", uc::test::tempPath("scene_save").c_str(), 1); }
};
[[maybe_unused]] auto* const env = ::testing::AddGlobalTestEnvironment(new ScratchSaveFolder);
}  // namespace
