// The game executable's command line and its headless runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/game_main.h"
#include "support/temp_path.h"

namespace uc {
namespace {

namespace fs = std::filesystem;

// The exit code and all the text the run wrote, kept as strings so a test can search them once the
// run is over.
struct RunResult {
  int rc;
  std::string out, err;
};

// Runs the game inside the test process, with string streams standing in for standard output and
// error. The arguments start at the first option; no program name goes in front.
RunResult run(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int rc = runGame(args, out, err);
  return {rc, out.str(), err.str()};
}

fs::path temp(const std::string& name) { return test::tempPath(name); }

// The stream is a temporary that dies at the end of its statement, which flushes and closes the
// file. The text is therefore on disk before the path is handed to a run.
std::string writeFile(const std::string& name, const std::string& text) {
  const auto p = temp(name);
  std::ofstream(p) << text;
  return p.string();
}

// `says` is a fragment to look for in the error text, so the rest of the message may change
// freely.
struct BadCase {
  std::vector<std::string> args;
  const char* says;
};

TEST(GameCommandLine, RefusesBadArgumentsWithAClearMessage) {
  const std::string badScript = writeFile("uc_bad.script", "1 press 10 10\n2 jump 5 5\n");
  const std::string backwards = writeFile("uc_back.script", "5 press 1 1\n3 release 1 1\n");
  const BadCase cases[] = {
      {{"--fly"}, "unknown option \"--fly\""},
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "0"}, "from 1 to 999999999"},
      {{"--frames", "ten"}, "whole number"},
      {{"--frames", "2147483648"}, "from 1 to 999999999"},
      {{"--frames", "-1"}, "from 1 to 999999999"},
      {{"--step", "-1"}, "above 0"},
      {{"--step", "1e30"}, "at most 1"},
      {{"--headless", "--frames", "1", "--step", "1e-50"}, "above 0"},  // 0 as a float
      {{"--screenshot-at", "99999999999:x.png"}, "from 1 to 999999999"},
      {{"--headless", "--screenshot", "/nonexistent-folder/x.png"}, "no folder"},
      {{"--headless", "--screenshot-at", "1:/nonexistent-folder/x.png"}, "no folder"},
      {{"--step", "abc"}, "seconds"},
      {{"--screenshot-at", "x.png"}, "N:PATH"},
      {{"--frames", "5", "--screenshot-at", "9:x.png"}, "stops after 5 frames"},
      {{"--window", "big"}, "WIDTHxHEIGHT"},
      {{"--headless=yes"}, "takes no value"},
      {{"--scene", "../etc"}, "scene name"},
      {{"--headless", "--script", "/nonexistent/s.txt"}, "cannot read the script"},
      {{"--headless", "--script", badScript}, "line 2: unknown event \"jump\""},
      {{"--headless", "--script", backwards}, "line 2: frames must not go backwards"},
      {{"--headless", "--scene", "nosuchscene", "--frames", "1"}, "cannot start the scene"},
  };
  for (const auto& c : cases) {
    // A refusal has three signs: a non-zero code, no "frames run" summary in the output, and the
    // expected fragment in the error text.
    const RunResult r = run(c.args);
    EXPECT_NE(r.rc, 0) << c.args[0];
    EXPECT_EQ(r.out.find("frames run"), std::string::npos) << "refused before running";
    EXPECT_NE(r.err.find(c.says), std::string::npos) << "got: " << r.err;
  }
}

TEST(GameCommandLine, HelpListsTheOptions) {
  const RunResult r = run({"--help"});
  EXPECT_EQ(r.rc, 0);
  for (const char* opt : {"--headless", "--frames", "--step", "--scene", "--screenshot",
                          "--screenshot-at", "--script", "--save-dir"})
    EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

TEST(GameCommandLine, HeadlessRunPressesTheButtonAndWritesScreenshots) {
  // The showcase's button sits at (540, 360); a press, then a release two frames on.
  const std::string script =
      writeFile("uc_press.script", "# press the button\n3 press 540 360\n5 release 540 360\n");
  const auto early = temp("uc_frame2.png"), last = temp("uc_last.png");
  const auto saves = temp("uc_saves");
  // A file left at one of these paths would satisfy the existence checks below even if the run
  // wrote nothing.
  fs::remove(early);
  fs::remove(last);
  fs::remove_all(saves);
  // Eight frames leave room for the screenshot at frame 2 and the release at frame 5.
  const RunResult r = run({"--headless", "--scene", "showcase", "--frames", "8", "--step", "0.05",
                           "--script", script, "--screenshot-at", "2:" + early.string(),
                           "--screenshot", last.string(), "--save-dir", saves.string()});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(early));
  EXPECT_TRUE(fs::is_regular_file(last));
  EXPECT_TRUE(fs::is_directory(saves));
  // The click sound shows that the scripted press and release reached the button; the doubled
  // backslash is a single one in the text.
  EXPECT_NE(r.out.find("frames run: 8; sounds played: sound\\click_btn"), std::string::npos)
      << r.out;
}

TEST(GameCommandLine, TheDemoStillRuns) {
  const RunResult r = run({"--demo"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("sound\\click_btn"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace uc
