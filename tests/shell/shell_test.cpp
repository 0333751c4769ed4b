// An app of its own on the shell, with none of the game linked: its options beside the
// common ones, its hooks in order, its save folder named after it, and no --trace when
// it writes no trace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/save_file.h"
#include "shell/cli.h"
#include "shell/shell.h"
#include "support/temp_path.h"

namespace uc {
namespace {

namespace fs = std::filesystem;

// The save folder is the shell's default for the app, under a data home of the test's.
struct DataHome {
  explicit DataHome(const fs::path& dir) : saveDir(std::getenv("UC_SAVE_DIR")) {
    unsetenv("UC_SAVE_DIR");
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
  }
  ~DataHome() {
    unsetenv("XDG_DATA_HOME");
    if (!saveDir.empty()) setenv("UC_SAVE_DIR", saveDir.c_str(), 1);
    SaveFile::setAppName("undercover");
  }
  std::string saveDir;
};

struct Tiny {
  AppDescription app;
  int level = 0;
  int frames = 0;
  std::vector<std::string> calls;
  Tiny() {
    app.name = "tiny";
    app.description = "A tiny app.";
    app.assets = UC_TEST_DATA;
    app.firstScene = "empty";
    app.options = [this](CLI::App& declared) {
      // The shell's value checks serve an app's options too.
      declared.add_option("--level", level, "the level to start on")
          ->transform(cli::whole(-9, 99))
          ->group("Tiny");
    };
    app.beforeRun = [this](std::ostream&, std::ostream&) -> std::optional<int> {
      calls.push_back("before run");
      return level < 0 ? std::optional<int>(3) : std::nullopt;
    };
    app.starting = [this](Engine&, bool headless) {
      calls.push_back(headless ? "starting headless" : "starting");
      return std::shared_ptr<void>(new int(0), [this](void* p) {
        delete static_cast<int*>(p);
        calls.push_back("kept until the end");
      });
    };
    app.eachFrame = [this](Engine&, bool) { ++frames; };
  }
  int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    RunOptions o;
    return runShell(app, o, args, out, err);
  }
};

TEST(Shell, RunsAnAppHeadlessWithItsOwnOptionsHooksAndSaveFolder) {
  const fs::path home = test::tempPath("shell_home");
  DataHome data(home);
  Tiny tiny;
  std::ostringstream out, err;
  ASSERT_EQ(tiny.run({"--headless", "--frames", "3", "--level", "7"}, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), "frames run: 3; sounds played:\n");
  EXPECT_EQ(tiny.level, 7);
  EXPECT_EQ(tiny.frames, 3);
  EXPECT_EQ(tiny.calls,
            (std::vector<std::string>{"before run", "starting headless", "kept until the end"}));
  EXPECT_EQ(SaveFile::directory(), home / "tiny");
  EXPECT_FALSE(fs::exists(home / "undercover"));
}

TEST(Shell, RefusesInTheAppsNameAndEndsWhereItsHookSays) {
  const fs::path home = test::tempPath("shell_home");
  DataHome data(home);
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;  // the start of the one line on err
  } cases[] = {
      // It writes no trace, so it has no --trace.
      {{"--headless", "--trace", "t.jsonl"}, 2, "tiny: unknown option \"--trace\""},
      {{"--headless", "--level", "x"}, 2, "tiny: --level \"x\""},
      {{"--headless", "--scene", "nope"}, 2, "tiny: --scene \"nope\": cannot start the scene"},
      {{"--headless", "--level", "-1"}, 3, ""},
  };
  for (const Case& c : cases) {
    Tiny tiny;
    std::ostringstream out, err;
    EXPECT_EQ(tiny.run(c.args, out, err), c.code) << c.args[1] << ": " << err.str();
    EXPECT_EQ(err.str().rfind(c.says, 0), 0u) << err.str();
    EXPECT_EQ(tiny.frames, 0);
  }
}

TEST(Shell, HelpListsTheAppsOwnOptionsAfterTheCommonOnes) {
  Tiny tiny;
  std::ostringstream out, err;
  ASSERT_EQ(tiny.run({"--help"}, out, err), 0);
  const std::string help = out.str();
  EXPECT_EQ(help.rfind("Usage: tiny [options]\nA tiny app.\n", 0), 0u) << help;
  const auto running = help.find("Running:"), output = help.find("Output:"),
             own = help.find("Tiny:\n  --level");
  EXPECT_LT(running, output);
  EXPECT_LT(output, own);
  EXPECT_NE(own, std::string::npos) << help;
  EXPECT_EQ(help.find("--trace"), std::string::npos);
  EXPECT_TRUE(tiny.calls.empty());
}

}  // namespace
}  // namespace uc
