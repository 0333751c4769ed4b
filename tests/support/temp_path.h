// Scratch files for tests, in a folder of this process's own so that parallel runs
// of several builds never share a file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <string>

namespace uc::test {

inline std::string processId() {
#ifdef __EMSCRIPTEN__
  // getpid() is 42 in every process under Node.js: its own id keeps runs apart.
  return std::to_string(EM_ASM_INT({ return process.pid; }));
#else
  return std::to_string(getpid());
#endif
}

inline std::filesystem::path tempPath(const std::string& name) {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::path(testing::TempDir()) / ("uc_test_" + processId());
    std::filesystem::create_directories(d);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(
          std::filesystem::path(testing::TempDir()) / ("uc_test_" + processId()),
          ignored);
    });
    return d;
  }();
  return dir / name;
}

}  // namespace uc::test
