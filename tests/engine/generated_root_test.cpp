// Files made at build time sit in a second root, consulted after the assets root
// with the same path checks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/headless.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "support/temp_path.h"

namespace uc {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, closed when its statement ends, so the file is on disk on return. Its
// content doesn't matter, since the tests only look up paths.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

TEST(GeneratedRoot, IsConsultedAfterTheAssetsRootWithTheSamePathChecks) {
  const fs::path base = test::tempPath("generated_root");
  const fs::path assets = base / "assets", generated = base / "generated";
  touch(assets / "sprites/both.png");
  touch(generated / "sprites/both.png");
  touch(generated / "sprites/made.png");
  touch(base / "outside.png");
  Resources res(assets, generated);

  // both.png is in each root, so this shows the order. The next two lines show that a backslash
  // counts as a separator and that the extension may be given or left out.
  EXPECT_EQ(res.findSprite("sprites/both"), assets / "sprites/both.png");
  EXPECT_EQ(res.findSprite("sprites\\made"), generated / "sprites/made.png");
  EXPECT_EQ(res.findSprite("sprites/made.png"), generated / "sprites/made.png");
  EXPECT_FALSE(res.findSprite("sprites/none"));

  LogCapture log;
  // Each names an existing file, but leaves the root it is read against.
  const std::string absolute = (generated / "sprites/made").string();
  for (const char* bad :
       {"../outside", "../generated/sprites/made", "sprites/../../outside", absolute.c_str()})
    EXPECT_FALSE(res.findSprite(bad)) << bad;
  // Four bad names are asked for; a message from each of the two roots would make eight.
  EXPECT_EQ(log.count(LogLevel::Error), 4u) << "one refusal each, not one per root";
}

TEST(GeneratedRoot, TheEnvironmentOverridesTheBuiltInFolderForTheEngine) {
  const fs::path generated = test::tempPath("generated_env");
  touch(generated / "sprites/only_here.png");
  const char* old = getenv("UC_GENERATED_ASSETS");
  // Copied before setenv, which may invalidate the pointer that getenv gave. Later old is only
  // tested for null, to tell an unset variable from an empty one.
  const std::string kept = old ? old : "";
  setenv("UC_GENERATED_ASSETS", generated.c_str(), 1);
  EXPECT_EQ(defaultGeneratedRoot(), generated);
  {
    HeadlessHost host(UC_TEST_DATA);
    EXPECT_EQ(host.engine().resources().findSprite("sprites/only_here"),
              generated / "sprites/only_here.png");
  }
  if (old)
    setenv("UC_GENERATED_ASSETS", kept.c_str(), 1);
  else
    unsetenv("UC_GENERATED_ASSETS");
}

}  // namespace
}  // namespace uc
