// Shared set-up of the store tests: every test gets a save folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/save_file.h"
#include "store/qav_save.h"
#include "support/temp_path.h"

namespace uc::test {

inline std::filesystem::path freshDir(const std::string& name) {
  const auto dir = tempPath(name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string readBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The shared save file in a fresh folder, and no watchers left behind.
struct SaveDir : ::testing::Test {
  std::filesystem::path dir;
  std::filesystem::path file() const { return dir / SaveFile::kFileName; }
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = freshDir(std::string(info->test_suite_name()) + "." + info->name());
    SaveFile::setDirectory(dir);
  }
  void TearDown() override {
    QavSave::changeScene_();
    SaveFile::setDirectory({});
  }
};

}  // namespace uc::test
