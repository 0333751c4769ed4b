// Reading a whole file that comes from outside (scenes, the build list, data tables):
// only a regular file, or a link to one, and at most a given size. A pipe or a device
// would block the start or be read without end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace uc {

enum class FileRead { Ok, Missing, NotRegular, TooLarge, Unreadable };

// Fills `text` with the file's bytes when the answer is Ok. The bound holds for a file
// that grows while it is read, too.
// `osError`, when given, gets the system's error number of a Missing or Unreadable file.
FileRead readRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes,
                         std::string& text, int* osError = nullptr);

// "cannot be read", "not a regular file", "more than N bytes"; empty for Ok. With the
// system's error number, "cannot be read: <its reason>".
std::string describe(FileRead r, std::uintmax_t maxBytes, int osError = 0);

}  // namespace uc
