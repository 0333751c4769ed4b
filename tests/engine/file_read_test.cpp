// Files from outside are read only when regular and within their bound: a pipe where
// the build list or the data tables should be blocked the start for good.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/file_read.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "support/child.h"

namespace uc {
namespace {

namespace fs = std::filesystem;

fs::path freshDir(const std::string& name) {
  const fs::path dir = fs::path(testing::TempDir()) / (name + "_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(FileRead, WhatIsNotARegularFileIsRefusedAtOnce) {
  const fs::path dir = freshDir("uc_file_read");
  const fs::path good = dir / "good", link = dir / "link", big = dir / "big", pipe = dir / "pipe";
  std::ofstream(good) << "hello";
  fs::create_symlink(good, link);
  std::ofstream(big) << "x";
  fs::resize_file(big, 101);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  struct Case {
    fs::path file;
    FileRead want;
    const char* text;
  } cases[] = {
      {good, FileRead::Ok, "hello"},           {link, FileRead::Ok, "hello"},
      {big, FileRead::TooLarge, ""},           {pipe, FileRead::NotRegular, ""},
      {dir, FileRead::NotRegular, ""},         {"/dev/zero", FileRead::NotRegular, ""},
      {dir / "absent", FileRead::Missing, ""},
  };
  for (const Case& c : cases) {
    std::string text = "left over";
    EXPECT_EQ(readRegularFile(c.file, 100, text), c.want) << c.file;
    EXPECT_EQ(text, c.text) << c.file;
  }
  EXPECT_EQ(describe(FileRead::TooLarge, 100), "more than 100 bytes");
  fs::remove_all(dir);
}

// A pipe as the engine's build list is told in one error line and the run goes on. In a
// child stopped after 20 seconds, so a block fails the test instead of hanging it.
TEST(FileRead, APipeAsTheBuildListWhatIsNotARegularFileIsRefused) {
  const fs::path dir = freshDir("uc_file_read_pipes");
  fs::create_directories(dir / "scenes");
  ASSERT_EQ(mkfifo((dir / "scenes/build.json").c_str(), 0644), 0);
  const test::ChildEnd end = test::inChild(20, [&] {
    LogCapture log;
    Engine::Config config;
    config.assetsRoot = dir;
    Engine engine(config);
    return engine.buildScenes().empty() && log.count(LogLevel::Error) == 1 &&
           log.contains(LogLevel::Error, "build.json: not a regular file");
  });
  EXPECT_NE(end, test::ChildEnd::Blocked) << "the pipe blocked the start";
  EXPECT_EQ(end, test::ChildEnd::Passed) << "not told in one line";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace uc
