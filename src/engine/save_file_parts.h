// What the save file's parts share: the open database, a stored cell, their checksums,
// and the steps one part of the store takes for another (opening, repair, durability,
// migration). Included by the store's own sources only.
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/log.h"
#include "engine/save_cell.h"
#include "engine/save_file.h"

namespace uc {

static_assert(save_detail::kInteger == SQLITE_INTEGER && save_detail::kFloat == SQLITE_FLOAT &&
              save_detail::kText == SQLITE_TEXT && save_detail::kBlob == SQLITE_BLOB &&
              save_detail::kNull == SQLITE_NULL);

namespace save_detail {

namespace fs = std::filesystem;

constexpr int kLayoutVersion = 2;  // 2: every row has a checksum
// Pages the WAL may hold before a checkpoint: about 256 KB, not the 4 MB of SQLite's
// default, so a nearly full phone still takes a level's write.
constexpr int kWalPages = 64;

constexpr const char* kSides[] = {"-journal", "-wal", "-shm"};

bool isDamage(int rc);
inline int primaryOf(int rc) { return rc & 0xff; }
bool isWriteRefusal(int rc);

// Keys, paths and SQLite's messages (which quote the file's schema) go into log lines
// with their control bytes escaped.
inline std::string inQuotes(std::string_view s) { return quoteText(s); }
inline std::string describe(const fs::path& file) {
  return file.empty() ? "(memory)" : file.string();
}

// Never destroyed, as they are used while the shared file closes at exit.
std::string& vfsName();
inline const char* vfsOrNull() { return vfsName().empty() ? nullptr : vfsName().c_str(); }
void repairStep(const char* what);

std::string columnBytes(sqlite3_stmt* s, int col);
SaveFile::Cell columnCell(sqlite3_stmt* s, int col);
bool bindText(sqlite3_stmt* s, int index, std::string_view text);
bool bindCell(sqlite3_stmt* s, int index, const SaveFile::Cell& cell);

// Which file a path names: a file removed or replaced while open is told by this.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool known = false;
  bool operator==(const FileId& o) const {
    return known == o.known && (!known || (dev == o.dev && ino == o.ino));
  }
};
FileId idOf(const std::string& path);
FileId idOf(int fd);

}  // namespace save_detail

struct SaveFile::Db {
  using FileId = save_detail::FileId;
  sqlite3* db = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* put = nullptr;
  sqlite3_stmt* getPref = nullptr;
  sqlite3_stmt* putPref = nullptr;
  // A file of the earlier layout that could not be given its checksums (read-only):
  // rows without a sum are taken as they are.
  bool legacy = false;
  // Set once the file is known to be ours; a foreign or damaged one is left exactly
  // as found, its WAL included.
  bool ours = false;
  // The file, its WAL and its WAL index as opened.
  FileId file, wal, shm;
  // A copy read in a private folder, removed at close.
  std::filesystem::path privateDir;
  ~Db() {
    for (sqlite3_stmt* s : {get, put, getPref, putPref}) sqlite3_finalize(s);
    // Fold the WAL into the file, so a closed save file is one file.
    if (db && ours && !sqlite3_db_readonly(db, "main"))
      sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    std::error_code ec;
    if (!privateDir.empty()) std::filesystem::remove_all(privateDir, ec);
  }
  // Closing touches nothing by name: the path may name another file by now.
  void leaveAsIs() {
    ours = false;
    int persist = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
  std::string error() const { return db ? escapeText(sqlite3_errmsg(db)) : "out of memory"; }
  int exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

namespace save_detail {

enum class Open { Ok, Damaged, Foreign, ReadOnly, Unusable, Newer };

struct OpenResult {
  Open state;
  std::string reason;
  int migrated = -1;   // values given checksums, when an earlier layout was found
  bool newer = false;  // the layout of a newer version
  // Foreign, with both our tables as they are beside what is not ours (a trigger, a
  // view, another table): someone else's work, not damage.
  bool oursIntact = false;
};

// Migration (save_migrate.cpp).
bool columnMissing(sqlite3* db, const char* sql);
// Gives every row of the earlier layout its checksum, in one transaction.
int migrate(SaveFile::Db& db, std::string& why);
// The layout version in a database file's header (user_version, bytes 60 to 63,
// big-endian), read without opening it as a database; 0 when there is none.
int headerVersion(const fs::path& file);

// Opening (save_open.cpp).
// Opens `name` (a file, or ":memory:") and readies the statements; on success
// `out` holds the database (also when it is read-only).
// `readOnlyMode` opens an existing file for reading only (1), as an immutable one (2)
// when its folder takes no -shm file. A file of a newer layout is Newer, unless
// `newerOk`: then it is read where its layout allows and never written. A
// `privateCopy` is a file of our own making, on the default VFS; it is never written.
OpenResult openDb(const std::string& name, std::unique_ptr<SaveFile::Db>& out, int readOnlyMode = 0,
                  bool newerOk = false, bool privateCopy = false);
// What stands at the save file's path, or beside it, when it is not a regular file;
// empty when all are regular files or absent.
std::string notRegular(const fs::path& file);
// Whether nothing at the path means a save file: no file, and no journal or WAL of one.
bool nothingAt(const fs::path& file);

// Ownership (save_owner.cpp).
std::string lockKeyOf(const fs::path& dir);
// False when another process holds the folder.
bool lockFolder(const std::string& key);
// Takes the lock again on the lock file there now; false when another process has it.
bool relockFolder(const std::string& key);
void unlockFolder(const std::string& key);

// Repair (save_repair.cpp).
// A name beside `file` that no file has yet.
// `why` is "damaged", "foreign" or "replaced".
fs::path asideName(const fs::path& file, const char* why);
// Rows of a damaged file that still read and pass their checksums: forward until
// the first fault, then backward from the end until the first fault.
struct Salvaged {
  int kind;  // 0: a preference
  std::string key;
  SaveFile::Cell cell;
};
using Rows = std::map<std::pair<int, std::string>, Salvaged>;
// Every row of both tables that reads and passes its checksum (any row, when the
// layout has no sums), in key order up to the first fault; a row found already is
// kept as it is.
void readRows(sqlite3* db, bool sums, const char* order, Rows& found);
// Copies a database file with its journal and WAL (and WAL index, when `shm`).
bool copyWithSides(const fs::path& from, const fs::path& to, bool shm);
void removeWithSides(const fs::path& file);
// What can be read of a damaged file, from a copy beside the save; `checked` counts
// the rows that passed a checksum.
Rows rescue(const fs::path& damaged, const fs::path& save, int* checked = nullptr);
// Sets a file aside under `aside` with its journal or WAL.
bool moveAside(const fs::path& file, const fs::path& aside, std::string& why);

// Durability (save_durability.cpp).
// The folder's entries (a rename, a new file) are on the disk when it returns.
void syncFolder(const fs::path& file);
bool renameStep(const fs::path& from, const fs::path& to, std::string* why = nullptr);
// Rows for a new file: (preference, key) to (kind, value).
using NewRows = std::map<std::pair<bool, std::string>,
                         std::pair<int, std::shared_ptr<const SaveFile::Cell>>, std::less<>>;
// Makes `tmp` a whole save file holding `rows`, in one transaction; the rows are on
// the disk when it returns true.
bool writeNew(const fs::path& tmp, const NewRows& rows, std::string& why);
// A fresh file, made under a side name and renamed into place.
bool createFresh(const fs::path& file, std::string& why);

}  // namespace save_detail
}  // namespace uc
