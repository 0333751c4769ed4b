// Scratch files for tests, in a folder of this process's own so that parallel runs
// of several builds never share a file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace uc::test {

inline std::filesystem::path tempPath(const std::string& name) {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::path(testing::TempDir()) / ("uc_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(
          std::filesystem::path(testing::TempDir()) / ("uc_test_" + std::to_string(getpid())),
          ignored);
    });
    return d;
  }();
  return dir / name;
}

}  // namespace uc::test
