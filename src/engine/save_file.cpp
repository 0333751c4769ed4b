// The native back end: one SQLite database.
// Layout: one table of typed values and one of preferences.
//   save_value(key TEXT PRIMARY KEY, kind INTEGER, value, sum INTEGER)  kind is SaveFile::Kind
//   save_pref(key TEXT PRIMARY KEY, value TEXT, sum INTEGER)
// Ints are INTEGER, floats REAL (NaN reads back from the NULL SQLite makes of it),
// texts TEXT. Arrays are BLOBs: ints and floats as 4 little-endian bytes each (a
// float by its bit pattern), texts as a 4-byte little-endian length and the bytes.
// `sum` is a 64-bit FNV-1a over kind, key and value; files of the earlier layout
// (user_version 0, no sum) get their sums when first opened.

#include "engine/save_file_parts.h"

#include <climits>

#include "engine/log.h"

namespace fs = std::filesystem;

namespace uc {

namespace save_detail {

bool isDamage(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool isWriteRefusal(int rc) {
  const int p = primaryOf(rc);
  return p == SQLITE_READONLY || p == SQLITE_CANTOPEN || p == SQLITE_IOERR || p == SQLITE_FULL ||
         p == SQLITE_BUSY || p == SQLITE_PERM || p == SQLITE_LOCKED;
}

// Never destroyed, as it is used while the shared file closes at exit.
std::string& vfsName() {
  static auto* name = new std::string;
  return *name;
}

std::string columnBytes(sqlite3_stmt* s, int col) {
  const void* p = sqlite3_column_type(s, col) == SQLITE_BLOB
                      ? sqlite3_column_blob(s, col)
                      : static_cast<const void*>(sqlite3_column_text(s, col));
  const int n = sqlite3_column_bytes(s, col);
  return p && n > 0 ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n))
                    : std::string();
}

SaveFile::Cell columnCell(sqlite3_stmt* s, int col) {
  SaveFile::Cell c;
  c.type = sqlite3_column_type(s, col);
  c.i = sqlite3_column_int64(s, col);
  c.d = sqlite3_column_double(s, col);
  if (c.type == SQLITE_TEXT || c.type == SQLITE_BLOB) c.bytes = columnBytes(s, col);
  return c;
}

bool bindText(sqlite3_stmt* s, int index, std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
  return sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK;
}

bool bindCell(sqlite3_stmt* s, int index, const SaveFile::Cell& cell) {
  switch (cell.type) {
    case SQLITE_INTEGER: return sqlite3_bind_int64(s, index, cell.i) == SQLITE_OK;
    case SQLITE_FLOAT: return sqlite3_bind_double(s, index, cell.d) == SQLITE_OK;
    case SQLITE_TEXT: return bindText(s, index, cell.bytes);
    case SQLITE_NULL: return sqlite3_bind_null(s, index) == SQLITE_OK;
    default:
      return cell.bytes.size() <= static_cast<std::size_t>(INT_MAX) &&
             sqlite3_bind_blob(s, index, cell.bytes.data(), static_cast<int>(cell.bytes.size()),
                               SQLITE_TRANSIENT) == SQLITE_OK;
  }
}

FileId idOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino, true};
}
FileId idOf(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return {};
  return {st.st_dev, st.st_ino, true};
}

}  // namespace save_detail

using namespace save_detail;

SaveFile::SaveFile(fs::path file) : file_(std::move(file)) {
  // A folder that takes no file yet keeps its name: writes are held and tried again.
  if (!openFile() && !failing_) openMemory();
}

SaveFile::SaveFile() { openMemory(); }

SaveFile::~SaveFile() {
  if (!pending_.empty() && !inUseElsewhere_) {
    groupDepth_ = 0;
    // flush() folds the WAL first when saving is failing, and after a refused write.
    if (!flush())
      EngineLog::error("save file " + inQuotes(describe(file_)) + ": " +
                       std::to_string(pending_.size()) +
                       " values could not be written before closing and are lost");
  }
  db_.reset();
  if (!lockKey_.empty()) unlockFolder(lockKey_);
}

std::optional<SaveFile::Cell> SaveFile::read(std::string_view key, Kind kind) {
  if (auto it = pending_.find(HeldKey{false, std::string(key)}); it != pending_.end()) {
    if (it->second.kind != static_cast<int>(kind)) return std::nullopt;
    return *it->second.cell;
  }
  openForRead();
  for (int attempt = 0; attempt < 2 && db_ && db_->get; ++attempt) {
    sqlite3_stmt* s = db_->get;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (!bindText(s, 1, key)) return std::nullopt;
    const int rc = sqlite3_step(s);
    std::optional<Cell> cell;
    bool bad = false;
    if (rc == SQLITE_ROW && sqlite3_column_int64(s, 0) == static_cast<int>(kind)) {
      cell = columnCell(s, 1);
      const bool unchecked = sqlite3_column_type(s, 2) == SQLITE_NULL;
      bad = unchecked ? !db_->legacy
                      : sqlite3_column_int64(s, 2) != checksum(static_cast<int>(kind), key, *cell);
    }
    const std::string why = rc == SQLITE_ROW || rc == SQLITE_DONE ? std::string() : db_->error();
    sqlite3_reset(s);
    if (bad) {
      EngineLog::warn("save file " + inQuotes(describe(file_)) + ": the value of " + inQuotes(key) +
                      " fails its checksum and reads as absent");
      return std::nullopt;
    }
    if (why.empty()) return cell;
    if (attempt == 0 && isDamage(rc)) {
      replaceDamaged(why);
      // Held values may now hold what was carried over.
      if (auto it = pending_.find(HeldKey{false, std::string(key)}); it != pending_.end())
        return it->second.kind == static_cast<int>(kind) ? std::optional<Cell>(*it->second.cell)
                                                         : std::nullopt;
      continue;
    }
    EngineLog::error("save file " + inQuotes(describe(file_)) + ": cannot read " + inQuotes(key) +
                     ": " + why);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> SaveFile::getPref(std::string_view key) {
  if (auto it = pending_.find(HeldKey{true, std::string(key)}); it != pending_.end())
    return it->second.cell->bytes;
  openForRead();
  if (!db_ || !db_->getPref) return std::nullopt;
  sqlite3_stmt* s = db_->getPref;
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  if (!bindText(s, 1, key)) return std::nullopt;
  std::optional<std::string> out;
  if (sqlite3_step(s) == SQLITE_ROW) {
    Cell c = columnCell(s, 0);
    const bool unchecked = sqlite3_column_type(s, 1) == SQLITE_NULL;
    if (unchecked ? !db_->legacy : sqlite3_column_int64(s, 1) != checksum(0, key, c))
      EngineLog::warn("save file " + inQuotes(describe(file_)) + ": the preference " +
                      inQuotes(key) + " fails its checksum and reads as absent");
    else
      out = std::move(c.bytes);
  }
  sqlite3_reset(s);
  return out;
}

void SaveFile::useVfs(std::string name) { vfsName() = std::move(name); }

}  // namespace uc
