// A stored value as the save store keeps it, and its checksum: shared by the store's
// back ends, and by the reader of a save file's pages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/save_file.h"

namespace uc {

namespace save_detail {
// A cell's type, by SQLite's numbers: the checksums cover them.
enum CellType : int { kInteger = 1, kFloat = 2, kText = 3, kBlob = 4, kNull = 5 };
}  // namespace save_detail

struct SaveFile::Cell {
  int type = save_detail::kNull;
  std::int64_t i = 0;
  double d = 0;
  std::string bytes;
};

namespace save_detail {
// kind 0 is a preference.
std::int64_t checksum(int kind, std::string_view key, const SaveFile::Cell& c);
// Never destroyed, as they are used while the shared file closes at exit.
std::function<void(const std::string&)>& cannotSaveListener();
std::function<void(const char*)>& repairStepListener();
}  // namespace save_detail

}  // namespace uc
