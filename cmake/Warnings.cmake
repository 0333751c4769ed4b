# Shared compile settings for every target of the project.
add_library(uc_options INTERFACE)
target_compile_options(uc_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(UC_WERROR)
  target_compile_options(uc_options INTERFACE -Werror)
endif()
if(UC_SANITIZE)
  target_compile_options(uc_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(uc_options INTERFACE -fsanitize=address,undefined)
endif()

# Release objects keep each function in a section of its own, so that the game's link
# (src/app) can drop what it never calls.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT EMSCRIPTEN)
  target_compile_options(uc_options INTERFACE -ffunction-sections -fdata-sections)
  set(UC_LEAN_LINK ON)
endif()

if(UC_BUILD_FUZZ)
  # Coverage for the fuzzers reaches into every library they link.
  target_compile_options(uc_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
