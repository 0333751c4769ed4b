// Rows of a save file read from its bytes alone, without SQLite: the site kept its
// saves as such a file, and its store now keeps them without SQLite, so it reads the
// earlier file once to carry them over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/save_cell.h"

namespace uc {

struct PageRow {
  int kind = 0;  // 0: a preference
  std::string key;
  SaveFile::Cell cell;
};

// Every row of the typed values and the preferences in the file `db`, read with the
// last committed pages of its WAL `wal` (empty: none) over it, whose checksum fits; a
// row that does not fit, a page that does not read, or bytes that are no save file
// give nothing, and never more than the bytes hold.
std::vector<PageRow> readSavePages(std::string_view db, std::string_view wal);

}  // namespace uc
