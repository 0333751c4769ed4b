// The game executable's command line and its headless runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <streambuf>

#include "app/game_main.h"
#include "app/levels_main.h"
#include "engine/log.h"
#include "engine/save_file.h"
#include "game/game_save.h"
#include "platform/sdk.h"
#include "shell/one_line.h"
#include "shell/scene_check.h"
#include "store/faulty_vfs.h"
#include "support/child.h"
#include "support/refusing_stream.h"
#include "support/temp_path.h"

namespace uc {
namespace {

namespace fs = std::filesystem;

// Drives runGame inside the test process, with string streams standing in for standard output and
// error, and judges a run by its exit code, its text and the files it leaves. Most tests go
// through run(), which clears the SDK state that outlives a run; temp() and writeFile() give them
// paths and input files. Environment variables and the save directory belong to the whole process
// too, so a test that changes them puts them back or clears them around its runs. Exit code 2
// stands for arguments refused up front and 1 for a fault met later. Where a second process or a
// possible block is involved, the test forks or uses test::inChild.
struct RunResult {
  int rc;
  std::string out, err;
};

// As a process of its own: the SDKs start again (they start once per process).
RunResult run(std::vector<std::string> args) {
  // Both statics survive from one runGame call to the next in this process. Without the two
  // resets, a case would start with the SDK state and platform override an earlier case left
  // behind.
  Sdk::isInitSdk = false;
  Sdk::platformOverride.reset();
  std::ostringstream out, err;
  const int rc = runGame(args, out, err);
  return {rc, out.str(), err.str()};
}

// A path from here may still hold a file from earlier, so the tests that check whether a run
// created something remove it first.
fs::path temp(const std::string& name) { return test::tempPath(name); }

// The unnamed stream is destroyed at the end of its statement, so the text is flushed and the file
// closed before the caller hands the path to a run. An existing file of that name is replaced.
std::string writeFile(const std::string& name, const std::string& text) {
  const auto p = temp(name);
  std::ofstream(p) << text;
  return p.string();
}

// `says` is a fragment looked for anywhere in the error text, so a case pins only the telling part
// of the message.
struct BadCase {
  std::vector<std::string> args;
  const char* says;
};

TEST(GameCommandLine, RefusesBadArgumentsWithAClearMessage) {
  // Both scripts have a valid first line and a fault in the second, so the messages must count
  // lines from 1: "jump" is no known event, and frame 3 comes after frame 5.
  const std::string badScript = writeFile("uc_bad.script", "1 press 10 10\n2 jump 5 5\n");
  const std::string backwards = writeFile("uc_back.script", "5 press 1 1\n3 release 1 1\n");
  // The limits are tried from outside: 0 and -1 lie below the frame range, and 2147483648 is one
  // more than a 32-bit int holds. Some rows are wrong only in combination, such as a screenshot at
  // frame 9 of a 5-frame run. Rows without --headless still expect their own message, so the
  // argument has to be refused before the display matters.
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
      {{"--headless", "--script", fs::temp_directory_path().string()}, "is a folder, not a file"},
      {{"--headless", "--screenshot", "/dev/full"}, "is not a regular file"},
      {{"--headless", "--screenshot-at", "1:/dev/null"}, "is not a regular file"},
      {{"--safe-area", "0,0,1080"}, "X,Y,W,H"},
      {{"--safe-area", "0,0,1080,2000"}, "inside the 1080x1920 canvas"},
      {{"--platform", "steam"}, "TapTap, _3839 or _4399"},
      {{"--anti", "500,soon"}, "unknown words: soon"},
      {{"--store", "login-maybe"}, "unknown words: login-maybe"},
      {{"--3839", "delay=-1"}, "unknown words: delay=-1"},
      {{"--ad", "later"}, "unknown words: later"},
      {{"--notices", "yes"}, "on or off"},
  };
  // Any nonzero code passes here; the next test's table pins exact codes. The "frames run" summary
  // must be absent, which shows that the refusal came before the run and not after it.
  for (const auto& c : cases) {
    const RunResult r = run(c.args);
    EXPECT_NE(r.rc, 0) << c.args[0];
    EXPECT_EQ(r.out.find("frames run"), std::string::npos) << "refused before running";
    EXPECT_NE(r.err.find(c.says), std::string::npos) << "got: " << r.err;
  }
}

// Every option with values it takes and values it refuses, some from the environment.
// A refusal is one line naming the option (or variable) and exit code 2.
TEST(GameCommandLine, EachOptionsGoodAndBadValues) {
  const std::string script = writeFile("uc_good.script", "1 press 540 360\n2 release 540 360\n");
  const std::string saves = temp("uc_table_saves").string();
  const std::string shot = temp("uc_table.png").string(), trace = temp("uc_table.jsonl").string();
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;  // on stdout for code 0, else the one line on stderr
    const char* env = nullptr;
    const char* envValue = nullptr;
  };
  const Case cases[] = {
      {{"--frames", "3"}, 0, "frames run: 3;"},
      {{"--frames=2"}, 0, "frames run: 2;"},
      {{"--frames", "010"}, 0, "frames run: 10;"},  // decimal, not octal
      {{"--frames", "0x10"}, 2, "--frames \"0x10\": must be a whole number from 1 to 999999999"},
      {{"--frames", " 5"}, 2, "--frames \" 5\": must be a whole number"},
      {{"--frames", "+5"}, 2, "--frames \"+5\": must be a whole number"},
      {{"--step", "0.5"}, 0, "frames run: 1;"},
      {{"--step", "1e-3"}, 0, "frames run: 1;"},
      {{"--step", "0x1p-4"}, 2, "--step \"0x1p-4\": must be a number of seconds above 0"},
      {{"--step", " 0.5"}, 2, "--step \" 0.5\": must be a number"},
      {{"--step", "nan"}, 2, "--step \"nan\": must be a number"},
      {{"--scene", "showcase"}, 0, "frames run: 1;"},
      {{"--scene", ""}, 2, "--scene \"\": must be a scene name"},
      {{"--scene", "a\nb"}, 2, "--scene \"a\\nb\": cannot start the scene"},  // still one line
      {{"--scene", "nosuchscene"},
       2,
       "--scene \"nosuchscene\": cannot start the scene: no such scene; scenes:"},
      {{"--script", script}, 0, "frames run: 1;"},
      {{"--script", ""}, 2, "--script \"\": needs a file path"},
      {{"--save-dir", saves}, 0, "frames run: 1;"},
      {{"--save-dir="}, 2, "--save-dir needs a value"},
      {{"--window", "64x16384"}, 0, "frames run: 1;"},
      {{"--window", "0x40x40"},
       2,
       "--window \"0x40x40\": must be WIDTHxHEIGHT, each from 64 to 16384"},
      {{"--window", "100x 100"}, 2, "--window \"100x 100\": must be WIDTHxHEIGHT"},
      {{"--safe-area", "0,0,1080,1920"}, 0, "frames run: 1;"},
      {{"--safe-area", "0.5,96,1079.5,1700"}, 0, "frames run: 1;"},
      {{"--safe-area", "0,0,1080,1920,"}, 2, "--safe-area \"0,0,1080,1920,\": must be X,Y,W,H"},
      {{"--safe-area", "0x10,0,1000,1920"}, 2, "--safe-area \"0x10,0,1000,1920\": must be X,Y,W,H"},
      {{"--safe-area", " 0,0,1080,1920"}, 2, "--safe-area \" 0,0,1080,1920\": must be X,Y,W,H"},
      {{"--safe-area", "0, 0,1080,1920"}, 2, "--safe-area \"0, 0,1080,1920\": must be X,Y,W,H"},
      {{"--safe-area", "0,0,1e3,1920"}, 0, "frames run: 1;"},
      {{"--platform", "_4399"}, 0, "frames run: 1;"},
      {{"--platform", "taptap"}, 2, "--platform \"taptap\": must be TapTap, _3839 or _4399"},
      {{"--screenshot", shot}, 0, "frames run: 1;"},
      {{"--screenshot", ""}, 2, "--screenshot \"\": needs a file path"},
      {{"--screenshot-at", "1:" + shot, "--screenshot-at", "1:" + shot}, 0, "frames run: 1;"},
      {{"--screenshot-at", "0:" + shot}, 2, "--screenshot-at \"0:"},
      {{"--trace", trace}, 0, "frames run: 1;"},
      {{"--trace"}, 2, "--trace needs a value (see --help)"},
      {{"--ad", "none, reward"}, 0, "frames run: 1;"},
      {{"--ad", ""}, 2, "--ad \"\": needs a word"},
      {{"--ad", "ready,,reward"}, 2, "--ad \"ready,,reward\": has an empty word"},
      {{"--ad", "ready,"}, 2, "--ad \"ready,\": has an empty word"},
      {{"--store", "signed-in,login,delay=0.1"}, 0, "frames run: 1;"},
      {{"--store", "delay=61"}, 2, "--store \"delay=61\": unknown words: delay=61"},
      {{"--anti", "500,age=18,delay=0"}, 0, "frames run: 1;"},
      {{"--anti", "age=-5"}, 2, "--anti \"age=-5\": unknown words: age=-5"},
      {{"--anti", "0x1f4"}, 2, "--anti \"0x1f4\": unknown words: 0x1f4"},
      {{"--3839", "nouser"}, 0, "frames run: 1;"},
      {{"--3839", "user,,"}, 2, "--3839 \"user,,\": has an empty word"},
      {{"--notices", "on"}, 0, "frames run: 1;"},
      {{"--notices", "On"}, 2, "--notices \"On\": must be on or off"},
      {{"--headless=yes"}, 2, "--headless takes no value"},
      {{"--headles"}, 2, "unknown option \"--headles\"; did you mean --headless? (see --help)"},
      {{"--screenshots", shot}, 2, "unknown option \"--screenshots\"; did you mean --screenshot?"},
      {{"--fly"}, 2, "unknown option \"--fly\" (see --help)"},
      {{"fast"}, 2, "unexpected argument \"fast\" (see --help)"},
      // From the environment: checked as the option, named by the variable; the option wins.
      {{}, 0, "frames run: 1;", "UC_AD", "none,skip"},
      {{}, 2, "UC_AD \"later\": unknown words: later", "UC_AD", "later"},
      {{"--ad", "ready"}, 0, "frames run: 1;", "UC_AD", "later"},
      {{}, 2, "UC_ANTI \"age=-5\": unknown words: age=-5", "UC_ANTI", "age=-5"},
      {{}, 2, "UC_STORE \"signed-in,,\": has an empty word", "UC_STORE", "signed-in,,"},
      {{}, 2, "UC_3839 \"someone\": unknown words: someone", "UC_3839", "someone"},
  };
  for (const Case& c : cases) {
    // The good values run one frame of the showcase headless unless they say otherwise
    // (an option is given once).
    std::vector<std::string> args = {"--headless"};
    for (const auto& [option, value] : {std::pair<std::string, std::string>{"--scene", "showcase"},
                                        {"--frames", "1"},
                                        {"--save-dir", saves}})
      if (std::none_of(c.args.begin(), c.args.end(),
                       [&](const std::string& a) { return a.rfind(option, 0) == 0; }))
        args.insert(args.end(), {option, value});
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.env) setenv(c.env, c.envValue, 1);
    const RunResult r = run(args);
    if (c.env) unsetenv(c.env);
    const std::string what = c.args.empty() ? c.env : c.args[0];
    EXPECT_EQ(r.rc, c.code) << what << ": " << r.err;
    if (c.code == 0) {
      EXPECT_NE(r.out.find(c.says), std::string::npos) << what << ": " << r.out;
      EXPECT_EQ(r.err, "") << what;
    } else {
      EXPECT_EQ(r.out, "") << what;
      EXPECT_EQ(r.err.rfind(std::string("undercover: ") + c.says, 0), 0u) << what << ": " << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
  }
  const RunResult version = run({"--version"});
  EXPECT_EQ(version.rc, 0);
  EXPECT_EQ(version.out.rfind("undercover ", 0), 0u) << version.out;
}

// Writes that fail are told in one line with a failing exit; a path into the save
// folder is refused before anything is written, and the save stays as it was.
TEST(GameCommandLine, OutputsThatCannotBeWrittenAreTold) {
  const fs::path saves = temp("uc_out_saves");
  fs::remove_all(saves);
  // A save file in the folder.
  SaveFile::setDirectory({});
  const fs::path save = saves / SaveFile::kFileName;
  // The temporary closes the save at the end of the statement, before its bytes are read and
  // before a run opens it. The folder was removed above, so this write also has to bring it back,
  // which the assertion confirms.
  SaveFile(save).setInt("lv", 3);
  ASSERT_TRUE(fs::is_regular_file(save));
  // Reads the raw bytes, so that the later comparison notices any change in the file. A file that
  // cannot be opened gives an empty string.
  const auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes(save);
  // A link elsewhere to the save folder leads into it all the same.
  const fs::path link = temp("uc_out_link");
  // Creating the link fails if the name is taken. Removing it deletes the link itself and leaves
  // the folder it points to alone.
  fs::remove(link);
  fs::create_directory_symlink(saves, link);
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  // /dev/full can be opened but fails on writing, so that fault shows only during the run and
  // gives 1. Paths in the save folder are known to be wrong beforehand and give 2. The "." row and
  // the link row reach the folder by other spellings, so comparing path text alone would miss
  // them.
  const Case cases[] = {
      {{"--trace", "/dev/full"}, 1, "--trace \"/dev/full\": a line could not be written"},
      {{"--trace", "/proc/version"}, 1, "--trace \"/proc/version\": "},
      {{"--trace", save.string()}, 2, "is inside the save folder"},
      {{"--screenshot", save.string()}, 2, "is inside the save folder"},
      {{"--screenshot-at", "1:" + (saves / "x.png").string()}, 2, "is inside the save folder"},
      {{"--trace", (saves / "." / "t.jsonl").string()}, 2, "is inside the save folder"},
      {{"--trace", (link / "t.jsonl").string()}, 2, "is inside the save folder"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless", "--frames", "2", "--save-dir", saves.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run(args);
    // The save directory is process-wide. Clearing it after each run keeps this folder from
    // carrying over to the next case or test.
    SaveFile::setDirectory({});
    EXPECT_EQ(r.rc, c.code) << c.args[1] << ": " << r.err;
    EXPECT_EQ(r.err.rfind(std::string("undercover: ") + c.args[0], 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
  // The first two cases did run on this save folder and the others named paths inside it, so equal
  // bytes cover both playing and refusing.
  EXPECT_EQ(bytes(save), before);
  EXPECT_FALSE(fs::exists(saves / "x.png"));
  EXPECT_FALSE(fs::exists(saves / "t.jsonl"));

  // A standard output that takes nothing (a closed pipe, a full disk).
  test::RefusingBuffer refusing;
  // run() always supplies string streams, so this case calls runGame directly with a stream that
  // refuses its output. It therefore has to reset the SDK flag itself.
  std::ostream out(&refusing);
  std::ostringstream err;
  Sdk::isInitSdk = false;
  EXPECT_EQ(runGame({"--headless", "--frames", "1", "--scene", "showcase"}, out, err), 1);
  EXPECT_EQ(err.str(), "undercover: cannot write the output\n");
}

// A scene that cannot start is one line: the reader's reason inside it.
TEST(GameCommandLine, AMalformedSceneIsOneLine) {
  const fs::path assets = temp("uc_bad_assets");
  fs::create_directories(assets / "scenes");
  // The JSON stops just after the array opens, so the scene file exists and can be read but does
  // not parse.
  std::ofstream(assets / "scenes" / "bad.json") << "{\"roots\": [";
  const char* was = std::getenv("UC_ASSETS");
  // The value is copied before setenv, since changing the environment may invalidate the pointer
  // getenv returned.
  const std::string keep = was ? was : "";
  setenv("UC_ASSETS", assets.c_str(), 1);
  LogCapture log;
  const RunResult r = run({"--headless", "--scene", "bad", "--frames", "1"});
  setenv("UC_ASSETS", keep.c_str(), 1);
  // A scene that exists but cannot be loaded gives 1, whereas an unknown scene name counts as a
  // bad option value and gives 2 in the table above.
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err.rfind("undercover: cannot start the scene \"bad\": ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("not valid JSON"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(log.count(LogLevel::Error), 0u) << "the reason is not logged a second time";
}

// Faults found only once the run is on: each gets one line and a failing exit.
TEST(GameCommandLine, ScreenshotsThatCannotBeMadeFailTheRun) {
  const auto shot = temp("uc_never.png");
  fs::remove(shot);
  // The headless run has 60 frames unless told otherwise.
  RunResult r = run({"--headless", "--screenshot-at", "61:" + shot.string()});
  // Frame 61 is one past the default length of 60. With no --frames given, the request is not
  // refused at the start, so the code is 1 and not 2.
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("the run ended after 60 frames; nothing written"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(shot));
  // A file that takes no PNG (procfs refuses or drops the bytes).
  r = run({"--headless", "--frames", "1", "--screenshot", "/proc/version"});
  // procfs reports /proc/version as a regular file, so it passes the check that turns away
  // /dev/full for screenshots, and the failure appears only when the image is written.
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("/proc/version"), std::string::npos) << r.err;
}

TEST(GameCommandLine, AWindowWithoutADisplayIsRefused) {
  // Holds just the variables that were set, so the ones that were not stay unset after the
  // restore. All three are cleared because any of them could lead the window code to a display or
  // a video driver. Values are copied before unsetenv, which may invalidate them.
  std::map<std::string, std::string> saved;
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    if (const char* o = std::getenv(v)) saved[v] = o;
    unsetenv(v);
  }
  const RunResult r = run({"--frames", "5"});
  for (const auto& [k, v] : saved) setenv(k.c_str(), v.c_str(), 1);
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("no display for a window"), std::string::npos) << r.err;
}

TEST(GameCommandLine, ASecondGameOnTheSameSaveFolderStopsAtStart) {
  const auto saves = temp("uc_shared_saves");
  fs::remove_all(saves);
  fs::create_directories(saves);
  // The pipe lets the parent wait until the child has the save open; without it the game could
  // start first and find the folder free.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t first = fork();
  ASSERT_NE(first, -1);
  // The byte is sent only after the value is written. pause() then keeps `own` alive, and with it
  // the hold on the save. _exit would leave without running the test framework's cleanup a second
  // time in the child.
  if (first == 0) {
    SaveFile own(saves / SaveFile::kFileName);
    own.setInt("lv", 8);
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  SaveFile::setDirectory({});
  LogCapture log;
  const RunResult r = run({"--headless", "--frames", "5", "--save-dir", saves.string()});
  // The child would wait in pause() for good, so it is killed. waitpid returns once it is gone,
  // which ends its hold on the save before the last check opens the same file.
  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("is in use by another undercover process"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("frames run"), std::string::npos);
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  EXPECT_EQ(log.count(LogLevel::Error), 0u) << "the save file logs no second line";
  SaveFile::setDirectory({});
  // The value is still the child's 8, so the game that was turned away changed nothing.
  EXPECT_EQ(SaveFile(saves / SaveFile::kFileName).getInt("lv"), 8);
}

// A refusal closes the game at once, and the log says which verdict did it.
TEST(GameRun, AComplianceRefusalQuitsAndTheLogSaysWhichVerdict) {
  LogCapture log;
  const RunResult r = run({"--headless", "--frames", "120", "--platform", "TapTap", "--anti",
                           "1030", "--save-dir", temp("uc_refused").string()});
  // Being refused entry is an orderly quit and not a fault, so the code is 0. The missing "frames
  // run: 120" shows that the run stopped before its full length.
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.out.find("frames run: 120"), std::string::npos) << r.out;
  EXPECT_TRUE(log.contains(LogLevel::Warning, "防沉迷拒绝进入 (code 1030"));
  EXPECT_TRUE(log.contains("the game quits at frame"));
}

// The option list is kept by hand, so a new option is checked only once it is added here.
TEST(GameCommandLine, HelpListsTheOptions) {
  const RunResult r = run({"--help"});
  EXPECT_EQ(r.rc, 0);
  for (const char* opt : {"--headless", "--frames", "--step", "--scene", "--screenshot",
                          "--screenshot-at", "--script", "--save-dir", "--safe-area", "--platform",
                          "--ad", "--store", "--anti", "--3839", "--notices"})
    EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

// The three command lines as GNU tools have them: "--" ends the options, --help and
// --version answer whatever else the line holds, and an option given twice is refused
// unless its help says it may be.
TEST(ToolCommandLines, EndOfOptionsHelpFirstAndNoSilentRepeats) {
  const std::string saves = temp("uc_gnu_saves").string();
  const auto game = [](const std::vector<std::string>& a, std::ostream& o, std::ostream& e) {
    Sdk::isInitSdk = false;
    Sdk::platformOverride.reset();
    return runGame(a, o, e);
  };
  const auto levels = [](const std::vector<std::string>& a, std::ostream& o, std::ostream& e) {
    return runLevels(a, o, e);
  };
  using Tool = std::function<int(const std::vector<std::string>&, std::ostream&, std::ostream&)>;
  const Tool scene = [](const std::vector<std::string>& a, std::ostream& o, std::ostream& e) {
    return runSceneCheck(a, o, e, "undercover-scene");
  };
  struct Case {
    Tool tool;
    std::vector<std::string> args;
    int code;
    const char* says;  // the start of stdout for code 0, else of the one line on stderr
  };
  const Case cases[] = {
      {levels, {"--to", "2", "--"}, 0, "{\"lv\":1,"},
      {levels,
       {"--", "--to", "3"},
       2,
       "undercover-levels: unexpected argument \"--to\" (see --help)"},
      {levels, {"--to", "3", "--", "x"}, 2, "undercover-levels: unexpected argument \"x\""},
      {game, {"--headless", "--frames", "1", "--save-dir", saves, "--"}, 0, "frames run: 1;"},
      {game, {"--frames", "x", "--help"}, 0, "Usage: undercover [options]"},
      {game, {"--fly", "fast", "--version"}, 0, "undercover 0.1"},
      {game, {"--", "--help"}, 2, "undercover: unexpected argument \"--help\""},
      {scene, {"check", "--version"}, 0, "undercover-scene 0.1"},
      {scene, {"check", "--nope", "--help"}, 0, "Usage: undercover-scene check [options]"},
      {scene, {"--help-all", "check", "--nope"}, 0, "Usage: undercover-scene [options] COMMAND"},
      {levels,
       {"--to", "3", "--to", "4"},
       2,
       "undercover-levels: --to is given 2 times; it takes one value"},
      {game, {"--headless", "--headless"}, 2, "undercover: --headless is given 2 times"},
      {scene,
       {"check", "--json", "--all", "--json"},
       2,
       "undercover-scene: --json is given 2 times"},
      // What is not an option's own scene is listed with every scene --scene opens.
      {game,
       {"--headless", "--save-dir", saves, "--scene", "nosuch"},
       2,
       "undercover: --scene \"nosuch\": cannot start the scene: no such scene; scenes: demo game "
       "login showcase\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    const int rc = c.tool(c.args, out, err);
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(rc, c.code) << line << err.str();
    const std::string& said = c.code == 0 ? out.str() : err.str();
    EXPECT_EQ(said.rfind(c.says, 0), 0u) << line << "said: " << said;
    if (c.code != 0) {
      EXPECT_EQ(said.find('\n'), said.size() - 1) << line << "one line: " << said;
    }
  }
  // Repeatable options say so in the help, and take every value.
  std::ostringstream out, err;
  EXPECT_EQ(game({"--help"}, out, err), 0);
  EXPECT_NE(out.str().find("write frame N as a PNG; may be given more than once"),
            std::string::npos);
}

// Every variable a program reads is named in the help of one that reads it, so none is
// a secret; found in the sources, so a new one cannot be left out.
TEST(ToolCommandLines, EveryVariableReadIsInAHelp) {
  const fs::path src = fs::path(UC_SOURCE_ASSETS).parent_path() / "src";
  std::set<std::string> read;
  const std::string call = "getenv(\"";
  for (const auto& f : fs::recursive_directory_iterator(src)) {
    if (!f.is_regular_file()) continue;
    std::ifstream in(f.path());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    for (auto at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
      const std::size_t from = at + call.size();
      read.insert(text.substr(from, text.find('"', from) - from));
    }
  }
  // Read through a helper that takes the name: the store's stand-ins.
  read.insert({"UC_STORE", "UC_ANTI"});
  ASSERT_GT(read.size(), 8u);
  std::string helps;
  using ToolRun = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);
  const ToolRun levels = [](const std::vector<std::string>& a, std::ostream& o, std::ostream& e) {
    return runLevels(a, o, e);
  };
  const ToolRun scene = [](const std::vector<std::string>& a, std::ostream& o, std::ostream& e) {
    return runSceneCheck(a, o, e, "undercover-scene");
  };
  for (const ToolRun tool : {ToolRun(runGame), levels, scene}) {
    std::ostringstream out, err;
    ASSERT_EQ(tool({"--help"}, out, err), 0);
    helps += out.str();
  }
  for (const std::string& v : read)
    EXPECT_NE(helps.find(v), std::string::npos) << v << " is read but in no --help";
}

TEST(GameCommandLine, HeadlessRunPressesTheButtonAndWritesScreenshots) {
  // The showcase's button sits at (540, 360); a press, then a release two frames on.
  const std::string script =
      writeFile("uc_press.script", "# press the button\n3 press 540 360\n5 release 540 360\n");
  // The first picture is taken at frame 2, before the press at frame 3, and the last one after the
  // release at frame 5. The old files and the save folder are removed so that finding them
  // afterwards proves this run made them.
  const auto early = temp("uc_frame2.png"), last = temp("uc_last.png");
  const auto saves = temp("uc_saves");
  fs::remove(early);
  fs::remove(last);
  fs::remove_all(saves);
  const RunResult r = run({"--headless", "--scene", "showcase", "--frames", "8", "--step", "0.05",
                           "--script", script, "--screenshot-at", "2:" + early.string(),
                           "--screenshot", last.string(), "--save-dir", saves.string()});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(early));
  EXPECT_TRUE(fs::is_regular_file(last));
  EXPECT_TRUE(fs::is_directory(saves));
  // The click sound in the summary is the proof that the scripted press and release reached the
  // button.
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

namespace uc {
namespace {

// Returns the file byte for byte, or an empty string if it cannot be opened.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Two taps that miss, the undercover, the next-level button, then the magician of
// level 2: the same script must give the same trace, byte for byte.
TEST(GameTrace, AReplayedScriptGivesTheSameTrace) {
  // Each tap is a press with its release one frame later. Cells are 200 apart and given as column,
  // then row: x 340, 540, 740 are columns 0 to 2 and y 960, 1160, 1360 are rows 0 to 2, so (540,
  // 1360) is cell [1,2]. That cell is tapped again at frame 150, after the find, and must be
  // ignored. Frame 240 presses the next-level button, and (340, 1160) is cell [0,1] on level 2.
  const std::string script = writeFile("trace_script.txt",
                                       "100 press 340 960\n101 release 340 960\n"
                                       "110 press 740 960\n111 release 740 960\n"
                                       "120 press 540 1360\n121 release 540 1360\n"
                                       "150 press 540 1360\n151 release 540 1360\n"
                                       "240 press 540 740\n241 release 540 740\n"
                                       "330 press 340 1160\n331 release 340 1160\n");
  const char* assets = std::getenv("UC_ASSETS");
  const std::string keep = assets ? assets : "";
  // The board comes from the test's own data, so the expected cells and outcomes do not depend on
  // the assets the game would otherwise use.
  setenv("UC_ASSETS", UC_TEST_DATA, 1);
  std::string traces[2];
  for (int i = 0; i < 2; ++i) {
    // The process keeps its save file open across runs: start both on level 1.
    _save::lv(1);
    // Both runs share the save folder, but each has its own trace file, so the second cannot
    // overwrite or extend the first.
    const fs::path saves = temp("trace_saves");
    const fs::path trace = temp("trace" + std::to_string(i) + ".jsonl");
    const RunResult r = run({"--headless", "--scene", "board", "--frames", "700", "--script",
                             script, "--save-dir", saves.string(), "--trace", trace.string()});
    EXPECT_EQ(r.rc, 0) << r.err;
    traces[i] = readFile(trace);
  }
  if (keep.empty())
    unsetenv("UC_ASSETS");
  else
    setenv("UC_ASSETS", keep.c_str(), 1);
  // Two empty or missing traces would also be equal; the checks that follow show that the trace
  // has the expected content.
  EXPECT_EQ(traces[0], traces[1]);
  const std::string& t = traces[0];
  EXPECT_EQ(t.rfind("{\"frame\":0,\"ev\":\"level\",\"lv\":1,\"size\":3,\"passes\":1,", 0), 0u) << t;
  // These fragments may appear in any order. The outcome of the miss at [0,0] is left open, and
  // only the fact that it was recorded is checked.
  for (const char* want : {"\"cell\":[0,0],\"outcome\":\"", "\"cell\":[1,2],\"outcome\":\"found\"",
                           "\"cell\":[1,2],\"outcome\":\"ignored\"", "\"ev\":\"end\",\"text\":\"",
                           "\"ev\":\"saved\",\"lv\":2", "\"ev\":\"level\",\"lv\":2",
                           "\"cell\":[0,1],\"outcome\":\"magician\"", "\"text\":\"该死的魔法师"})
    EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
}

// An output that is the save file by another name (a hard link, a symbolic link, one
// to a WAL not made yet) is refused, for the trace and the screenshots alike; the save
// stays whole and opens as it was.
TEST(GameCommandLine, AnOutputThatIsASaveFileByAnotherNameIsRefused) {
  const fs::path saves = temp("uc_alias_saves");
  fs::remove_all(saves);
  SaveFile::setDirectory({});
  const fs::path save = saves / SaveFile::kFileName;
  SaveFile(save).setInt("lv", 3);
  const std::string before = readFile(save);
  const fs::path hard = temp("uc_alias_hard"), soft = temp("uc_alias_soft"),
                 wal = temp("uc_alias_wal"), lock = temp("uc_alias_lock");
  for (const auto& p : {hard, soft, wal, lock}) fs::remove(p);
  fs::create_hard_link(save, hard);
  fs::create_hard_link(saves / SaveFile::kLockName, lock);
  fs::create_symlink(save, soft);
  fs::create_symlink(save.string() + "-wal", wal);  // no WAL while the game is closed
  struct Case {
    fs::path out;
    const char* says;
  };
  const Case cases[] = {
      {hard, "is the save file"},
      {lock, "is the save file"},
      // A symbolic link leads into the folder.
      {soft, "is inside the save folder"},
      {wal, "is inside the save folder"},
  };
  for (const Case& c : cases)
    for (const char* option : {"--trace", "--screenshot", "--screenshot-at"}) {
      SCOPED_TRACE(option + (" " + c.out.string()));
      const std::string value =
          std::string(option) == "--screenshot-at" ? "1:" + c.out.string() : c.out.string();
      const RunResult r =
          run({"--headless", "--frames", "2", "--save-dir", saves.string(), option, value});
      SaveFile::setDirectory({});
      EXPECT_EQ(r.rc, 2) << r.err;
      EXPECT_EQ(
          r.err.rfind(
              std::string("undercover: ") + option + " \"" + c.out.string() + "\": " + c.says, 0),
          0u)
          << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
  EXPECT_TRUE(readFile(save) == before);
  EXPECT_FALSE(fs::exists(save.string() + "-wal"));
  LogCapture log;
  EXPECT_EQ(SaveFile(save).getInt("lv"), 3);
  EXPECT_EQ(log.count(LogLevel::Error), 0u) << "the save is whole";
}

// A level the store could not write is never traced as saved: a newer version's file
// (read, never written) and a full disk. The trace says it was held, and the save
// notice stays up.
TEST(GameTrace, ALevelTheStoreHoldsIsNotTracedAsSaved) {
  // The undercover at frame 120, the next-level button at 250.
  const std::string script = writeFile("held_script.txt",
                                       "120 press 540 1360\n121 release 540 1360\n"
                                       "250 press 540 740\n251 release 540 740\n");
  const char* assets = std::getenv("UC_ASSETS");
  const std::string keep = assets ? assets : "";
  setenv("UC_ASSETS", UC_TEST_DATA, 1);
  test::FaultyVfs::install();
  for (const bool newer : {true, false}) {
    SCOPED_TRACE(newer ? "a newer version's file" : "a full disk");
    const fs::path saves = temp(newer ? "held_newer" : "held_full");
    fs::remove_all(saves);
    fs::create_directories(saves);
    const fs::path f = saves / SaveFile::kFileName;
    { SaveFile(f).setInt("lv", 1); }
    if (newer) {
      std::fstream io(f, std::ios::binary | std::ios::in | std::ios::out);
      io.seekp(60);
      io.write("\0\0\0\3", 4);  // user_version 3
    } else {
      SaveFile::useVfs(test::FaultyVfs::kName);
      test::FaultyVfs::state().quota = 1;  // not a block free
    }
    SaveFile::setDirectory({});
    const fs::path trace = temp("held_trace.jsonl");
    const RunResult r = run({"--headless", "--scene", "board", "--frames", "300", "--script",
                             script, "--save-dir", saves.string(), "--trace", trace.string()});
    const bool noticeUp = !SaveFile::shared().canSave();
    SaveFile::setDirectory({});
    SaveFile::useVfs({});
    test::FaultyVfs::reset();
    EXPECT_EQ(r.rc, 0) << r.err;
    const std::string t = readFile(trace);
    EXPECT_NE(t.find("\"ev\":\"save\",\"lv\":2,\"held\":true}"), std::string::npos) << t;
    EXPECT_EQ(t.find("\"ev\":\"saved\""), std::string::npos) << t;
    EXPECT_NE(t.find("\"ev\":\"level\",\"lv\":2"), std::string::npos) << "the game plays on";
    EXPECT_TRUE(noticeUp);
  }
  if (keep.empty())
    unsetenv("UC_ASSETS");
  else
    setenv("UC_ASSETS", keep.c_str(), 1);
}

// A save file the game cannot write is told once, and the game plays on without saving:
// a named pipe (which blocked the start for good), a file of a newer version (left as
// it was). Each runs in a child stopped after 20 seconds, so a block fails the test.
TEST(GameCommandLine, ASaveFileThatCannotBeWrittenLeavesTheGamePlayingWithSavingOff) {
  // `make` is a plain function pointer, so the lambdas in the table must not capture anything;
  // they receive the path as their argument.
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
    const char* says;
  } cases[] = {
      {"a named pipe", [](const fs::path& f) { mkfifo(f.c_str(), 0644); }, "is refused"},
      {"a newer version's file",
       [](const fs::path& f) {
         { SaveFile(f).setInt("lv", 4); }
         // user_version 3 in the header.
         std::fstream io(f, std::ios::binary | std::ios::in | std::ios::out);
         // An SQLite header keeps the user version at byte 60 as four bytes, highest first. The
         // length is passed explicitly because the text starts with zero bytes, at which a C
         // string would end. Opening for both reading and writing keeps the rest of the file.
         io.seekp(60);
         io.write("\0\0\0\3", 4);
       },
       "written by a newer version of the game"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The row's index makes the folder name unique. The subtraction works only because `c` is a
    // reference into the array, not a copy.
    const auto saves = temp("uc_unsaved_" + std::to_string(&c - cases));
    fs::remove_all(saves);
    fs::create_directories(saves);
    const fs::path f = saves / SaveFile::kFileName;
    c.make(f);
    // Opening a named pipe for reading waits for a writer, so only a regular file is read. For the
    // pipe, `before` stays empty and the comparison at the end is skipped.
    const std::string before = fs::is_regular_file(f) ? readFile(f) : "";
    const test::ChildEnd end = test::inChild(20, [&] {
      SaveFile::setDirectory({});
      LogCapture log;
      const RunResult r = run({"--headless", "--frames", "5", "--save-dir", saves.string()});
      // The checks are folded into one result because the child passes back only how it ended.
      // Exactly one error must be logged, and canSave() must be false although the run itself
      // succeeded.
      return r.rc == 0 && r.out.find("frames run: 5") != std::string::npos &&
             log.count(LogLevel::Error) == 1 && log.contains(LogLevel::Error, c.says) &&
             !SaveFile::shared().canSave();
    });
    EXPECT_EQ(end, test::ChildEnd::Passed)
        << (end == test::ChildEnd::Blocked ? "the game blocked"
                                           : "not told once, or did not play on");
    if (!before.empty()) {
      // EXPECT_TRUE on the comparison, unlike EXPECT_EQ, does not print the binary contents when
      // it fails.
      EXPECT_TRUE(readFile(f) == before) << "the newer file was written";
    }
  }
}

}  // namespace
}  // namespace uc

namespace uc {
namespace {

// The three tools, run in-process.
using Tool = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);
int game(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Sdk::isInitSdk = false;
  return runGame(args, out, err);
}
int scene(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return runSceneCheck(args, out, err, "undercover-scene");
}
int levels(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return runLevels(args, out, err);
}

// Every line the tools write is escaped as the engine log escapes: no control byte
// (but the line's end), no C1 control, nothing that is not UTF-8.
bool cleanLines(const std::string& text) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (escapeText(line) != line) return false;
  return true;
}

// Names and arguments made to break a terminal, in all three tools, in listings and in
// refusals alike (CLI11's own ones too); Chinese text stays as it is.
TEST(ToolMessages, HostileBytesAreEscapedTheSameWayByAllThree) {
  const std::string hostileScript = writeFile("uc_hostile.script", "1 jump\x1b[2J\xff 5 5\n");
  const std::string fixture = std::string(UC_TEST_DATA) + "/scenes/check/hostile_names.json";
  const std::string badName = (fs::path(testing::TempDir()) / "\xff\x1b]0;t\x07.json").string();
  struct Case {
    Tool tool;
    std::vector<std::string> args;
    std::vector<std::string> shows;  // escaped as the log escapes
  };
  const Case cases[] = {
      {game,
       {"--headless", "--frames", "1", "--scene", "\xff\x1b[2J卧底"},
       {R"("\xff\x1b[2J卧底")"}},
      {game, {"--headless", "--script", hostileScript}, {R"(jump\x1b[2J\xff)"}},
      {game,
       {"--sc\x1b"
        "ene"},
       {R"(unknown option "--sc\x1bene")"}},
      {game, {"--frames", "\xc2\x9b"}, {R"("\u009b": must be a whole number)"}},
      {game, {"--trace", "/nonexistent\x07/t.jsonl"}, {R"(no folder /nonexistent\x07)"}},
      {scene, {"check", fixture}, {R"(卧底\x1b[2J)", R"(go\x07\u009b)"}},
      {scene, {"check", "--json", fixture}, {R"(卧底\\x1b[2J)", R"(go\\x07\\u009b)"}},
      {scene, {"check", badName}, {R"(\xff\x1b]0;t\x07.json)"}},
      {scene, {"check", "--json", badName}, {R"(\\xff\\x1b]0;t\\x07.json)"}},
      {scene, {"lint\xff"}, {R"(unknown command "lint\xff")"}},
      {scene, {"check", "--x\xc2\x9b"}, {R"(unknown option "--x\u009b")"}},
      {levels, {"--size", "\x1b[31m"}, {R"("\x1b[31m": must be a whole number)"}},
      {levels, {"\xff卧底"}, {R"(unexpected argument "\xff卧底")"}},
      {levels, {"--report", "/proc/\xff\x1b", "--to", "3"}, {R"(--report /proc/\xff\x1b: )"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(escapeText(c.args.back()));
    std::ostringstream out, err;
    const int rc = c.tool(c.args, out, err);
    EXPECT_NE(rc, 0);
    const std::string all = out.str() + err.str();
    EXPECT_TRUE(cleanLines(all)) << all;
    for (const std::string& s : c.shows) EXPECT_NE(all.find(s), std::string::npos) << all;
  }
}

// A standard output that takes nothing fails every tool with one line naming it, after
// a run, a listing, --help and --version alike.
TEST(ToolMessages, AFullOutputIsOneLineAndAFailure) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full here";
  struct Case {
    Tool tool;
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {game, "undercover", {"--help"}},
      {game, "undercover", {"--version"}},
      {game, "undercover", {"--demo"}},
      {game, "undercover", {"--headless", "--frames", "1", "--scene", "showcase"}},
      {scene, "undercover-scene", {"check", "--all"}},
      {scene, "undercover-scene", {"check", "--json", "--all"}},
      {scene, "undercover-scene", {"--help-all"}},
      {scene, "undercover-scene", {"--version"}},
      {levels, "undercover-levels", {"--to", "3"}},
      {levels, "undercover-levels", {"--help"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (" " + c.args[0]));
    cli::FileOutput full(fd);
    std::ostream out(&full);
    std::ostringstream err;
    EXPECT_EQ(c.tool(c.args, out, err), 1);
    EXPECT_EQ(err.str(),
              std::string(c.name) + ": cannot write the output: " + std::strerror(ENOSPC) + "\n");
  }
  ::close(fd);
}

}  // namespace
}  // namespace uc
