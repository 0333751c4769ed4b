#include "engine/file_read.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace uc {

FileRead readRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes,
                         std::string& text, int* osError) {
  namespace fs = std::filesystem;
  text.clear();
  const auto tell = [&](int e) {
    if (osError) *osError = e;
  };
  // Asked before opening: opening a pipe with no writer blocks.
  std::error_code ec;
  const auto status = fs::status(file, ec);
  if (ec || !fs::exists(status)) {
    tell(ec && ec.value() != 0 ? ec.value() : ENOENT);
    return FileRead::Missing;
  }
  if (!fs::is_regular_file(status)) return FileRead::NotRegular;
  if (const auto size = fs::file_size(file, ec); !ec && size > maxBytes) return FileRead::TooLarge;
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    tell(errno ? errno : EIO);
    return FileRead::Unreadable;
  }
  std::array<char, 65536> buf;
  while (in.read(buf.data(), buf.size()) || in.gcount() > 0) {
    text.append(buf.data(), static_cast<std::size_t>(in.gcount()));
    if (text.size() > maxBytes) {
      text.clear();
      return FileRead::TooLarge;
    }
  }
  if (in.bad()) {
    tell(errno ? errno : EIO);
    text.clear();
    return FileRead::Unreadable;
  }
  return FileRead::Ok;
}

std::string describe(FileRead r, std::uintmax_t maxBytes, int osError) {
  switch (r) {
    case FileRead::Ok: return {};
    case FileRead::Missing:
    case FileRead::Unreadable:
      return osError ? std::string("cannot be read: ") + std::strerror(osError) : "cannot be read";
    case FileRead::NotRegular: return "not a regular file";
    case FileRead::TooLarge: return "more than " + std::to_string(maxBytes) + " bytes";
  }
  return {};
}

}  // namespace uc
