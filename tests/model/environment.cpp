// Every test binary starts from the default 3 x 3 board, so the scratch arrays are
// created with 25 entries whatever test runs first.
#include <gtest/gtest.h>

#include "model/setting.h"

namespace {
struct DefaultBoard : ::testing::Environment {
  void SetUp() override { uc::Setting::init(); }
};
[[maybe_unused]] auto* const env = ::testing::AddGlobalTestEnvironment(new DefaultBoard);
}  // namespace
