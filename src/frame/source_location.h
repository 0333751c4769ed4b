// Where a call was made: the file and function of the caller, for the coloured log
// and the debug log entries that name their own callers.
#pragma once

#include <version>
#if __has_include(<source_location>)
#include <source_location>
#endif

namespace uc {

// The caller's place. std::source_location where the library has it; clang 14 with
// this library lacks the builtin it needs, and gets the builtins both compilers know.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          const char* function = __builtin_FUNCTION()) noexcept {
    SourceLocation s;
    s.file_ = file;
    s.function_ = function;
    return s;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
};
#endif

}  // namespace uc
