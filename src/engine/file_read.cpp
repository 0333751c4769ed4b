/*
 * Reads a file in blocks after checking its kind and size, and turns each outcome into a short
 * phrase for messages. The text is left empty on every result but Ok, so a partial read never
 * reaches the caller.
 */
#include "engine/file_read.h"

#include <array>
#include <fstream>

namespace uc {

FileRead readRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes,
                         std::string& text) {
  namespace fs = std::filesystem;
  text.clear();
  // Asked before opening: opening a pipe with no writer blocks.
  std::error_code ec;
  const auto status = fs::status(file, ec);
  if (ec || !fs::exists(status)) return FileRead::Missing;
  if (!fs::is_regular_file(status)) return FileRead::NotRegular;
  // An early refusal that spares the reading; if the size cannot be had, the check in the loop
  // still bounds it.
  if (const auto size = fs::file_size(file, ec); !ec && size > maxBytes) return FileRead::TooLarge;
  std::ifstream in(file, std::ios::binary);
  if (!in) return FileRead::Unreadable;
  std::array<char, 65536> buf;
  // The last, short block makes read() fail yet still holds bytes: 70000 bytes arrive as 65536 and
  // then 4464.
  while (in.read(buf.data(), buf.size()) || in.gcount() > 0) {
    text.append(buf.data(), static_cast<std::size_t>(in.gcount()));
    if (text.size() > maxBytes) {
      text.clear();
      return FileRead::TooLarge;
    }
  }
  // Reaching the end also sets the fail state, so only bad() tells a real read error.
  if (in.bad()) {
    text.clear();
    return FileRead::Unreadable;
  }
  return FileRead::Ok;
}

std::string describe(FileRead r, std::uintmax_t maxBytes) {
  switch (r) {
    case FileRead::Ok: return {};
    case FileRead::Missing:
    case FileRead::Unreadable: return "cannot be read";
    case FileRead::NotRegular: return "not a regular file";
    case FileRead::TooLarge: return "more than " + std::to_string(maxBytes) + " bytes";
  }
  return {};
}

}  // namespace uc
