// Layout: one table of typed values and one of preferences.
//   save_value(key TEXT PRIMARY KEY, kind INTEGER, value, sum INTEGER)  kind is SaveFile::Kind
//   save_pref(key TEXT PRIMARY KEY, value TEXT, sum INTEGER)
// Ints are INTEGER, floats REAL (NaN reads back from the NULL SQLite makes of it),
// texts TEXT. Arrays are BLOBs: ints and floats as 4 little-endian bytes each (a
// float by its bit pattern), texts as a 4-byte little-endian length and the bytes.
// `sum` is a 64-bit FNV-1a over kind, key and value; files of the earlier layout
// (user_version 0, no sum) get their sums when first opened.
// Journal: WAL with synchronous=FULL, so a commit is on the disk when it returns and
// a crash mid-write rolls back. The WAL is checkpointed every kWalPages pages and cut
// back to that size, so it fits a phone's last megabyte; a refused write and a close
// fold it into the file and cut it to nothing first, and so get its space back.
#include "engine/save_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#if UC_SQLITE_RECOVER
#include <sqlite3recover.h>
// The extension's cell table (ext/recover/dbdata.c), built into SQLite's core.
struct sqlite3_api_routines;
extern "C" int sqlite3_dbdata_init(sqlite3*, char**, const sqlite3_api_routines*);
#endif
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <utility>

#include "engine/log.h"

namespace fs = std::filesystem;

namespace uc {

namespace {

constexpr int kLayoutVersion = 2;  // 2: every row has a checksum
// Pages the WAL may hold before a checkpoint: about 256 KB, not the 4 MB of SQLite's
// default, so a nearly full phone still takes a level's write.
constexpr int kWalPages = 64;

bool isDamage(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// A float's bit pattern and back (libc++ 13, used for the web build, has no std::bit_cast).
std::uint32_t floatBits(float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}
float bitsFloat(std::uint32_t u) {
  float v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

void putU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}

std::uint32_t getU32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

// Keys, paths and SQLite's messages (which quote the file's schema) go into log lines
// with their control bytes escaped.
std::string inQuotes(std::string_view s) { return quoteText(s); }

std::string describe(const fs::path& file) { return file.empty() ? "(memory)" : file.string(); }

// Never destroyed, as they are used while the shared file closes at exit.
std::string& vfsName() {
  static auto* name = new std::string;
  return *name;
}

std::function<void(const std::string&)>& cannotSaveListener() {
  static auto* fn = new std::function<void(const std::string&)>;
  return *fn;
}

std::function<void(const char*)>& repairStepListener() {
  static auto* fn = new std::function<void(const char*)>;
  return *fn;
}
void repairStep(const char* what) {
  if (repairStepListener()) repairStepListener()(what);
}

}  // namespace

struct SaveFile::Cell {
  int type = SQLITE_NULL;
  std::int64_t i = 0;
  double d = 0;
  std::string bytes;
};

namespace {

struct Fnv {
  std::uint64_t h = 1469598103934665603ull;
  void add(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  void add64(std::uint64_t v) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    add(b, 8);
  }
};

// kind 0 is a preference.
std::int64_t checksum(int kind, std::string_view key, const SaveFile::Cell& c) {
  Fnv f;
  f.add64(static_cast<std::uint64_t>(kind));
  f.add64(key.size());
  f.add(key.data(), key.size());
  f.add64(static_cast<std::uint64_t>(c.type));
  switch (c.type) {
    case SQLITE_INTEGER: f.add64(static_cast<std::uint64_t>(c.i)); break;
    case SQLITE_FLOAT: {
      std::uint64_t bits;
      std::memcpy(&bits, &c.d, sizeof bits);
      f.add64(bits);
      break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB:
      f.add64(c.bytes.size());
      f.add(c.bytes.data(), c.bytes.size());
      break;
    default: break;
  }
  // Two's complement: the same bits as a signed column value.
  return static_cast<std::int64_t>(f.h);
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

}  // namespace

namespace {
// Which file a path names: a file removed or replaced while open is told by this.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool known = false;
  bool operator==(const FileId& o) const {
    return known == o.known && (!known || (dev == o.dev && ino == o.ino));
  }
};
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
}  // namespace

struct SaveFile::Db {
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
  fs::path privateDir;
  ~Db() {
    for (sqlite3_stmt* s : {get, put, getPref, putPref}) sqlite3_finalize(s);
    // Fold the WAL into the file, so a closed save file is one file.
    if (db && ours && !sqlite3_db_readonly(db, "main"))
      sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    std::error_code ec;
    if (!privateDir.empty()) fs::remove_all(privateDir, ec);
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

namespace {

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

const char* vfsOrNull() { return vfsName().empty() ? nullptr : vfsName().c_str(); }

int primaryOf(int rc) { return rc & 0xff; }

bool isWriteRefusal(int rc) {
  const int p = primaryOf(rc);
  return p == SQLITE_READONLY || p == SQLITE_CANTOPEN || p == SQLITE_IOERR || p == SQLITE_FULL ||
         p == SQLITE_BUSY || p == SQLITE_PERM || p == SQLITE_LOCKED;
}

bool columnMissing(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  sqlite3_finalize(st);
  return rc != SQLITE_OK && std::string(sqlite3_errmsg(db)).rfind("no such column", 0) == 0;
}

// Gives every row of the earlier layout its checksum, in one transaction.
int migrate(SaveFile::Db& db, std::string& why) {
  int count = 0;
  auto fail = [&] {
    why = db.error();
    if (!sqlite3_get_autocommit(db.db)) db.exec("ROLLBACK");
    return -1;
  };
  if (db.exec("BEGIN IMMEDIATE") != SQLITE_OK) return fail();
  for (const char* t : {"save_value", "save_pref"}) {
    const std::string table = t;
    const bool typed = table == "save_value";
    if (columnMissing(db.db, ("SELECT sum FROM " + table + " LIMIT 0").c_str()) &&
        db.exec(("ALTER TABLE " + table + " ADD COLUMN sum INTEGER").c_str()) != SQLITE_OK)
      return fail();
    sqlite3_stmt* all = nullptr;
    sqlite3_stmt* upd = nullptr;
    const std::string sel =
        typed ? "SELECT key, kind, value FROM save_value" : "SELECT key, value FROM save_pref";
    if (sqlite3_prepare_v2(db.db, sel.c_str(), -1, &all, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db.db, ("UPDATE " + table + " SET sum = ?2 WHERE key = ?1").c_str(), -1,
                           &upd, nullptr) != SQLITE_OK) {
      sqlite3_finalize(all);
      sqlite3_finalize(upd);
      return fail();
    }
    int rc = SQLITE_ROW;
    std::vector<std::pair<std::string, std::int64_t>> sums;
    while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
      const std::string key = columnBytes(all, 0);
      const int kind = typed ? sqlite3_column_int(all, 1) : 0;
      SaveFile::Cell c = columnCell(all, typed ? 2 : 1);
      sums.emplace_back(key, checksum(kind, key, c));
    }
    sqlite3_finalize(all);
    for (const auto& [key, sum] : sums) {
      sqlite3_reset(upd);
      bindText(upd, 1, key);
      sqlite3_bind_int64(upd, 2, sum);
      if (sqlite3_step(upd) != SQLITE_DONE) rc = SQLITE_ERROR;
    }
    sqlite3_finalize(upd);
    if (rc != SQLITE_DONE) return fail();
    if (typed) count = static_cast<int>(sums.size());
  }
  if (db.exec("PRAGMA user_version = 2") != SQLITE_OK || db.exec("COMMIT") != SQLITE_OK)
    return fail();
  return count;
}

// Opens `name` (a file, or ":memory:") and readies the statements; on success
// `out` holds the database (also when it is read-only).
// `readOnlyMode` opens an existing file for reading only (1), as an immutable one (2)
// when its folder takes no -shm file. A file of a newer layout is Newer, unless
// `newerOk`: then it is read where its layout allows and never written. A
// `privateCopy` is a file of our own making, on the default VFS; it is never written.
OpenResult openDb(const std::string& name, std::unique_ptr<SaveFile::Db>& out, int readOnlyMode = 0,
                  bool newerOk = false, bool privateCopy = false) {
  auto db = std::make_unique<SaveFile::Db>();
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  std::string target = name;
  if (readOnlyMode) {
    flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    target = "file:";
    for (const char ch : name) {
      if (ch == '%' || ch == '?' || ch == '#') {
        char esc[4];
        std::snprintf(esc, sizeof esc, "%%%02X", static_cast<unsigned char>(ch));
        target += esc;
      } else {
        target += ch;
      }
    }
    target += readOnlyMode == 2 ? "?immutable=1" : "?mode=ro";
  }
  int rc = sqlite3_open_v2(target.c_str(), &db->db, flags,
                           name == ":memory:" || privateCopy ? nullptr : vfsOrNull());
  if (rc != SQLITE_OK) return {isDamage(rc) ? Open::Damaged : Open::Unusable, db->error()};
  // One process owns the folder; a short wait covers a checkpoint of our own.
  sqlite3_busy_timeout(db->db, 200);
  // The file is outside data: whatever its schema holds (triggers, views) may not
  // reach functions with side effects, nor write to the schema itself.
  sqlite3_db_config(db->db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db->db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_extended_result_codes(db->db, 1);
  // Closing must not fold a file's WAL in before the file is known to be ours.
  sqlite3_db_config(db->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  int persist = 1;
  sqlite3_file_control(db->db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);

  // The check is the first statement that reads the file: a foreign file fails
  // here with NOTADB, a damaged database reports its first fault. The full check,
  // not quick_check: rows out of key order pass the quick one, and then a write
  // succeeds that no read finds. The file is small, so the check is cheap.
  sqlite3_stmt* check = nullptr;
  rc = sqlite3_prepare_v2(db->db, "PRAGMA integrity_check(1)", -1, &check, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(check);
  if (rc == SQLITE_ROW) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    std::string verdict = t ? t : "";
    // The first fault is enough for a message.
    const std::string_view banner = "*** in database main ***\n";
    if (verdict.starts_with(banner)) verdict.erase(0, banner.size());
    if (auto nl = verdict.find('\n'); nl != std::string::npos) verdict.resize(nl);
    sqlite3_finalize(check);
    if (verdict != "ok") return {Open::Damaged, "integrity check: " + escapeText(verdict)};
  } else {
    std::string why = db->error();
    sqlite3_finalize(check);
    return {isDamage(rc) ? Open::Damaged : Open::Unusable, why};
  }

  // A later version of the game may have changed the layout: its file is not
  // foreign, it is read where its layout allows and never written.
  sqlite3_stmt* ver = nullptr;
  int version = 0;
  if (sqlite3_prepare_v2(db->db, "PRAGMA user_version", -1, &ver, nullptr) == SQLITE_OK &&
      sqlite3_step(ver) == SQLITE_ROW)
    version = sqlite3_column_int(ver, 0);
  sqlite3_finalize(ver);
  const bool newer = version > kLayoutVersion;
  if (newer && !newerOk) return {Open::Newer, "layout " + std::to_string(version), -1, true};

  // Anything in the schema but our two tables (and their keys' indexes), or tables
  // of our names with other columns: not a file of ours. Checked before anything is
  // written, so a file kept aside keeps its bytes.
  if (!newer) {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db->db,
                            "SELECT type, name FROM sqlite_master WHERE NOT (type = 'table' AND "
                            "name IN ('save_value', 'save_pref')) AND NOT (type = 'index' AND "
                            "tbl_name IN ('save_value', 'save_pref') AND sql IS NULL)",
                            -1, &st, nullptr);
    std::string other;
    if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      other = escapeText(columnBytes(st, 0)) + " " + inQuotes(columnBytes(st, 1));
    sqlite3_finalize(st);
    if (rc != SQLITE_OK) return {Open::Damaged, db->error()};
    if (!other.empty()) {
      bool intact = true;
      for (const char* probe : {"SELECT key, kind, value, sum FROM save_value LIMIT 0",
                                "SELECT key, value, sum FROM save_pref LIMIT 0"}) {
        sqlite3_stmt* p = nullptr;
        intact = intact && sqlite3_prepare_v2(db->db, probe, -1, &p, nullptr) == SQLITE_OK;
        sqlite3_finalize(p);
      }
      return {Open::Foreign, "it holds " + other, -1, false, intact};
    }
  }
  for (const char* probe : {"SELECT key, kind, value FROM save_value LIMIT 0",
                            "SELECT key, value FROM save_pref LIMIT 0"}) {
    if (newer) break;
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db->db, probe, -1, &st, nullptr);
    sqlite3_finalize(st);
    if (rc == SQLITE_OK) continue;
    std::string why = db->error();
    if (why.rfind("no such table", 0) == 0) continue;
    return {Open::Foreign, "tables of another layout: " + why};
  }

  OpenResult result{Open::Ok, {}, -1, newer};
  if (!newer) {
    db->ours = true;
    persist = 0;
    sqlite3_file_control(db->db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    sqlite3_db_config(db->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  }
  const bool earlier = columnMissing(db->db, "SELECT sum FROM save_value LIMIT 0") ||
                       columnMissing(db->db, "SELECT sum FROM save_pref LIMIT 0");

  // The writes below prove that the file and its folder take writes, so a
  // read-only save is found now and not at the first save.
  const std::string schema =
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=FULL;"
      "PRAGMA wal_autocheckpoint=" +
      std::to_string(kWalPages) +
      ";"
      // The WAL's header and each frame's header beside its page.
      "PRAGMA journal_size_limit=" +
      std::to_string(32 + kWalPages * (24 + 4096)) +
      ";"
      "CREATE TABLE IF NOT EXISTS save_value("
      "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value, sum INTEGER) WITHOUT ROWID;"
      "CREATE TABLE IF NOT EXISTS save_pref("
      "key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL, sum INTEGER) WITHOUT ROWID;";
  std::string why;
  const bool readOnly = sqlite3_db_readonly(db->db, "main") == 1;
  if (newer) {
    why = "layout " + std::to_string(version);
  } else if (readOnlyMode) {
    why = "the file is read-only";
  } else {
    rc = db->exec(schema.c_str());
    if (rc == SQLITE_OK && earlier) {
      result.migrated = migrate(*db, why);
      if (result.migrated < 0) rc = SQLITE_ERROR;
    } else if (rc == SQLITE_OK && version != kLayoutVersion) {
      rc = db->exec("PRAGMA user_version = 2");
    }
    if (rc == SQLITE_OK) {
      // Proves the WAL took: a folder that refuses new files leaves the old journal.
      sqlite3_stmt* jm = nullptr;
      std::string mode;
      if (sqlite3_prepare_v2(db->db, "PRAGMA journal_mode", -1, &jm, nullptr) == SQLITE_OK &&
          sqlite3_step(jm) == SQLITE_ROW)
        mode = columnBytes(jm, 0);
      sqlite3_finalize(jm);
      if (mode != "wal" && mode != "memory") rc = SQLITE_READONLY, why = "the folder is read-only";
      // A probe write: a folder or disk that refuses them is told now. It leaves the
      // data as it was, so it need not reach the disk: unsynced, it costs no flush
      // (two of them and a folder sync were most of opening the file). The first real
      // write syncs all of it.
      else {
        db->exec("PRAGMA synchronous=OFF");
        if (db->exec("BEGIN IMMEDIATE; DELETE FROM save_pref WHERE 0; "
                     "INSERT INTO save_pref(key, value, sum) VALUES('', '', 0); "
                     "DELETE FROM save_pref WHERE key = '' AND sum = 0; COMMIT") != SQLITE_OK) {
          rc = SQLITE_READONLY;
          why = db->error();
          if (!sqlite3_get_autocommit(db->db)) db->exec("ROLLBACK");
        }
        db->exec("PRAGMA synchronous=FULL");
      }
    } else if (why.empty()) {
      why = db->error();
    }
    if (rc != SQLITE_OK && !isWriteRefusal(rc) && primaryOf(rc) != SQLITE_ERROR)
      return {Open::Damaged, why};
  }
  if (readOnly || rc != SQLITE_OK || newer || privateCopy) {
    result.state = Open::ReadOnly;
    result.reason = why;
    // Rows without a sum are taken as they are, unless they were just given one.
    db->legacy = earlier && result.migrated < 0;
  }
  struct {
    sqlite3_stmt** stmt;
    const char* sql;
    bool write;
  } statements[] = {
      {&db->get, "SELECT kind, value, sum FROM save_value WHERE key = ?1", false},
      {&db->put,
       "INSERT INTO save_value(key, kind, value, sum) VALUES(?1, ?2, ?3, ?4) "
       "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value, "
       "sum = excluded.sum",
       true},
      {&db->getPref, "SELECT value, sum FROM save_pref WHERE key = ?1", false},
      {&db->putPref,
       "INSERT INTO save_pref(key, value, sum) VALUES(?1, ?2, ?3) "
       "ON CONFLICT(key) DO UPDATE SET value = excluded.value, sum = excluded.sum",
       true},
  };
  for (auto& s : statements) {
    // Nothing is written to a newer file, nor to a private copy.
    if (s.write && (newer || privateCopy)) continue;
    const char* sql = s.sql;
    // A read-only file of the earlier layout has no sums to read.
    std::string legacySql;
    if (db->legacy && !s.write) {
      legacySql = sql;
      legacySql.replace(legacySql.find(", sum FROM"), 5, ", NULL");
      sql = legacySql.c_str();
    }
    rc = sqlite3_prepare_v2(db->db, sql, -1, s.stmt, nullptr);
    if (rc != SQLITE_OK && (s.write && result.state == Open::ReadOnly)) continue;
    if (rc != SQLITE_OK && newer) continue;  // a layout of its own: those reads find nothing
    if (rc != SQLITE_OK && primaryOf(rc) == SQLITE_ERROR && result.state == Open::ReadOnly &&
        std::string(sqlite3_errmsg(db->db)).rfind("no such table", 0) == 0)
      continue;  // a read-only file without our tables yet: every read finds nothing
    if (rc != SQLITE_OK) return {Open::Damaged, "unexpected layout: " + db->error()};
  }
  if (name != ":memory:") {
    db->file = idOf(name);
    db->wal = idOf(name + "-wal");
    db->shm = idOf(name + "-shm");
  }
  out = std::move(db);
  return result;
}

// A name beside `file` that no file has yet.
// `why` is "damaged", "foreign" or "replaced".
fs::path asideName(const fs::path& file, const char* why) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  const std::string base = file.string() + "." + why + "-" + stamp;
  std::error_code ec;
  fs::path aside = base;
  for (int n = 2; fs::exists(aside, ec) || fs::exists(aside.string() + "-journal", ec) ||
                  fs::exists(aside.string() + "-wal", ec);
       ++n)
    aside = base + "-" + std::to_string(n);
  return aside;
}

constexpr const char* kSides[] = {"-journal", "-wal", "-shm"};

// Rows of a damaged file that still read and pass their checksums: forward until
// the first fault, then backward from the end until the first fault.
struct Salvaged {
  int kind;  // 0: a preference
  std::string key;
  SaveFile::Cell cell;
};

// Every row of both tables that reads and passes its checksum (any row, when the
// layout has no sums), in key order up to the first fault; a row found already is
// kept as it is.
void readRows(sqlite3* db, bool sums, const char* order,
              std::map<std::pair<int, std::string>, Salvaged>& found) {
  for (const bool typed : {true, false}) {
    std::string sql = typed ? "SELECT key, kind, value" : "SELECT key, 0, value";
    sql += sums ? ", sum" : ", NULL";
    sql += typed ? " FROM save_value" : " FROM save_pref";
    sql += std::string(" ORDER BY key ") + order;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) continue;
    while (sqlite3_step(st) == SQLITE_ROW) {
      Salvaged s{sqlite3_column_int(st, 1), columnBytes(st, 0), columnCell(st, 2)};
      if (typed && s.kind == 0) continue;
      const bool unchecked = sqlite3_column_type(st, 3) == SQLITE_NULL;
      if (sums && (unchecked || sqlite3_column_int64(st, 3) != checksum(s.kind, s.key, s.cell)))
        continue;
      found.emplace(std::make_pair(s.kind, s.key), std::move(s));
    }
    sqlite3_finalize(st);
  }
}

// Copies a database file with its journal and WAL (and WAL index, when `shm`).
bool copyWithSides(const fs::path& from, const fs::path& to, bool shm) {
  std::error_code ec;
  repairStep("copy");
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  for (const char* side : kSides) {
    if (!shm && std::string_view(side) == "-shm") continue;
    if (!fs::exists(from.string() + side, ec)) continue;
    repairStep("copy");
    fs::copy_file(from.string() + side, to.string() + side, fs::copy_options::overwrite_existing,
                  ec);
    if (ec) return false;
  }
  return true;
}

using Rows = std::map<std::pair<int, std::string>, Salvaged>;

#if UC_SQLITE_RECOVER
// A row of our layout (key, kind, value, sum; or key, value, sum for a preference),
// kept when its checksum fits: that tells our rows from anything else, whatever the
// damaged schema calls their table.
void checkedRow(std::vector<SaveFile::Cell>& f, Rows& found) {
  const std::size_t n = f.size();
  if ((n != 3 && n != 4) || f[n - 1].type != SQLITE_INTEGER || f[0].type != SQLITE_TEXT) return;
  Salvaged s{n == 4 ? static_cast<int>(f[1].i) : 0, std::move(f[0].bytes), std::move(f[n - 2])};
  if (n == 4 && (f[1].type != SQLITE_INTEGER || s.kind < 1 ||
                 s.kind > static_cast<int>(SaveFile::Kind::Texts)))
    return;
  if (f[n - 1].i != checksum(s.kind, s.key, s.cell)) return;
  found.emplace(std::make_pair(s.kind, s.key), std::move(s));
}

// The same over `n` columns of a statement's row from `at`.
void checkedRow(sqlite3_stmt* st, int at, int n, Rows& found) {
  std::vector<SaveFile::Cell> f;
  for (int i = 0; i < n && i < 4; ++i) f.push_back(columnCell(st, at + i));
  if (n <= 4) checkedRow(f, found);
}

// The recover extension runs the damaged file's own schema text in its scratch
// database: nothing there may reach a file (an ATTACH or VACUUM INTO of a path).
int noFiles(void*, int action, const char* file, const char*, const char*, const char*) {
  return action == SQLITE_ATTACH && file && *file ? SQLITE_DENY : SQLITE_OK;
}
int guardConnection(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_set_authorizer(db, noFiles, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  return SQLITE_OK;
}
using EntryPoint = void (*)();

// SQLite's recover extension reads the rows of every table from the pages that are
// sound, past a damaged header or schema; rows of pages no table can claim go to a
// lost-and-found table. `tables` gets the first, `lost` the second, checked by sums.
void recoverRows(sqlite3* in, Rows& tables, Rows& lost) {
  static int serial = 0;
  const std::string uri = "file:uc_rescue_" + std::to_string(getpid()) + "_" +
                          std::to_string(++serial) + "?mode=memory&cache=shared";
  sqlite3* out = nullptr;
  // Holds the scratch database open after the extension has closed its own handle.
  if (sqlite3_open_v2(uri.c_str(), &out,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                      nullptr) != SQLITE_OK) {
    sqlite3_close(out);
    return;
  }
  guardConnection(out, nullptr, nullptr);
  const auto guard = reinterpret_cast<EntryPoint>(guardConnection);
  sqlite3_auto_extension(guard);
  if (sqlite3_recover* r = sqlite3_recover_init(in, "main", uri.c_str())) {
    const char* lostName = "uc_lost_and_found";
    sqlite3_recover_config(r, SQLITE_RECOVER_LOST_AND_FOUND, const_cast<char*>(lostName));
    sqlite3_recover_run(r);
    sqlite3_recover_finish(r);
  }
  sqlite3_cancel_auto_extension(guard);
  std::vector<std::string> names;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(out, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st,
                         nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW) names.push_back(columnBytes(st, 0));
  sqlite3_finalize(st);
  for (const std::string& name : names) {
    std::string quoted = "\"";
    for (const char ch : name) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    const bool isLost = name == "uc_lost_and_found";
    // Lost and found: rootpgno, pgno, nfield, id, then the fields.
    if (sqlite3_prepare_v2(out, ("SELECT * FROM " + quoted + "\"").c_str(), -1, &st, nullptr) ==
        SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW)
        checkedRow(st, isLost ? 4 : 0,
                   isLost ? sqlite3_column_int(st, 2) : sqlite3_column_count(st),
                   isLost ? lost : tables);
    sqlite3_finalize(st);
  }
  sqlite3_close(out);
}

// Every cell of every page that reads as a b-tree page, read through the page table:
// rows of a table whose schema text is damaged, which the extension neither recovers
// nor counts as lost (it claims their pages for the schema's table).
void cellRows(sqlite3* in, Rows& found) {
  if (sqlite3_dbdata_init(in, nullptr, nullptr) != SQLITE_OK) return;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(in, "SELECT pgno, cell, field, value FROM sqlite_dbdata WHERE field >= 0",
                         -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return;
  }
  std::vector<SaveFile::Cell> fields;
  using Place = std::pair<sqlite3_int64, sqlite3_int64>;  // page, cell
  Place at{-1, -1};
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW || !fields.empty()) {
    const Place here = rc == SQLITE_ROW
                           ? Place(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1))
                           : Place(-1, -1);
    if (here != at && !fields.empty()) {
      checkedRow(fields, found);
      fields.clear();
    }
    if (rc != SQLITE_ROW) break;
    at = here;
    if (fields.size() < 5) fields.push_back(columnCell(st, 3));
  }
  sqlite3_finalize(st);
}
#endif

void removeWithSides(const fs::path& file) {
  std::error_code ec;
  for (const char* side : {"", "-journal", "-wal", "-shm"}) {
    const fs::path p = file.string() + side;
    if (!fs::exists(fs::symlink_status(p, ec))) continue;
    repairStep("remove");
    fs::remove(p, ec);
  }
}

// What can be read of a damaged file: from a copy beside the save (`save`.reading), so
// the file stays as found and a copy left by a stop is known at the next start. Every
// row that reads and passes its checksum (any row, in the earlier layout); `checked`
// counts those that passed one.
Rows rescue(const fs::path& damaged, const fs::path& save, int* checked = nullptr) {
  const fs::path copy = save.string() + ".reading";
  removeWithSides(copy);
  Rows found, lost;
  std::size_t verified = 0;
  if (copyWithSides(damaged, copy, true)) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
#if UC_SQLITE_RECOVER
      recoverRows(db, found, lost);
      Rows cells;
      cellRows(db, cells);
      for (auto& [k, row] : cells) found.emplace(k, std::move(row));
#endif
      // In key order until the first fault, forward and backward: what a build without
      // the extension reads, and a second look where the extension found less.
      sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
      const std::size_t recovered = found.size();
      const bool sums = !columnMissing(db, "SELECT sum FROM save_value LIMIT 0");
      for (const char* order : {"ASC", "DESC"}) readRows(db, sums, order, found);
      verified = sums ? found.size() : recovered;
    }
    sqlite3_close_v2(db);
  }
  removeWithSides(copy);
  // Rows of pages no table claims count only for keys found nowhere else.
  for (auto& [k, row] : lost) verified += found.emplace(k, std::move(row)).second;
  if (checked) *checked = static_cast<int>(verified);
  return found;
}

// What stands at the save file's path, or beside it as its journal, WAL or WAL index,
// when it is not a regular file (or a link to one): a pipe blocks the open for good,
// a device reads without end. Empty when all are regular files or absent.
std::string notRegular(const fs::path& file) {
  for (const char* side : {"", "-journal", "-wal", "-shm"}) {
    const std::string p = file.string() + side;
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    if (ec || !fs::exists(st) || fs::is_regular_file(st)) continue;
    const char* what = fs::is_fifo(st)                                      ? "a named pipe"
                       : fs::is_directory(st)                               ? "a folder"
                       : fs::is_character_file(st) || fs::is_block_file(st) ? "a device"
                       : fs::is_socket(st)                                  ? "a socket"
                                                                            : "not a file";
    return *side ? inQuotes(p) + " beside it is " + what : std::string("it is ") + what;
  }
  return {};
}

// The layout version in a database file's header (user_version, bytes 60 to 63,
// big-endian), read without opening it as a database; 0 when there is none.
int headerVersion(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[64] = {};
  if (!in.read(head, sizeof head) ||
      std::string_view(head, 16) != std::string_view("SQLite format 3\0", 16))
    return 0;
  const auto b = [&](int i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(head[i]));
  };
  return static_cast<int>(b(60) << 24 | b(61) << 16 | b(62) << 8 | b(63));
}

// Whether a journal or WAL with something in it lies beside the file.
bool hasJournalOrWal(const fs::path& file) {
  for (const char* side : {"-journal", "-wal"}) {
    std::error_code ec;
    const auto n = fs::file_size(file.string() + side, ec);
    if (!ec && n > 0) return true;
  }
  return false;
}

// A file that cannot be opened for writing, with a journal or WAL beside it: SQLite
// must roll the journal back or read the WAL, which a read-only or immutable open in a
// folder that takes no writes cannot do (an immutable open of a hot journal's file
// reads the pages of the unfinished transaction). The file and its journal or WAL are
// copied to a private folder, SQLite finishes them there, and the copy is read; it is
// removed when closed.
OpenResult openCopy(const fs::path& file, std::unique_ptr<SaveFile::Db>& out, bool newerOk) {
  std::error_code ec;
  std::string where = (fs::temp_directory_path(ec) / "uc_save_read_XXXXXX").string();
  if (ec || !mkdtemp(where.data())) return {Open::Unusable, "no private folder to read it in"};
  const fs::path copy = fs::path(where) / SaveFile::kFileName;
  OpenResult r{Open::Unusable, "it cannot be copied to be read"};
  if (copyWithSides(file, copy, false)) r = openDb(copy.string(), out, 0, newerOk, true);
  if (r.state == Open::ReadOnly && out) {
    out->privateDir = where;
    out->file = idOf(file.string());
  } else {
    out.reset();
    fs::remove_all(where, ec);
  }
  return r;
}

// Opens an existing file for reading only, directly (read-only, else immutable when no
// WAL index can be made beside it) when it has no journal or WAL, else through a copy.
OpenResult openReadOnly(const fs::path& file, std::unique_ptr<SaveFile::Db>& out, bool newerOk) {
  if (hasJournalOrWal(file)) return openCopy(file, out, newerOk);
  OpenResult r{Open::Unusable, "it cannot be opened for reading"};
  for (int mode = 1; mode <= 2; ++mode) {
    r = openDb(file.string(), out, mode, newerOk);
    if (r.state == Open::ReadOnly) return r;
    out.reset();
  }
  return r;
}

// Each folder is owned by one process; the lock is the open lock file.
struct FolderLock {
  int fd = -1;
  int users = 0;
  pid_t pid = 0;
};

// Never destroyed: the shared file closes at exit, after other statics are gone.
std::map<std::string, FolderLock>& folderLocks() {
  static auto* locks = new std::map<std::string, FolderLock>;
  return *locks;
}

std::string lockKeyOf(const fs::path& dir) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(dir, ec);
  return (ec ? dir : p).string();
}

// False when another process holds the folder. A folder where no lock file can be
// made (read-only) is not locked: nothing can be written there anyway.
bool lockFolder(const std::string& key) {
  FolderLock& l = folderLocks()[key];
  if (l.users > 0 && l.pid == getpid()) {
    ++l.users;
    return true;
  }
  // A lock inherited through fork belongs to the parent.
  if (l.fd >= 0) close(l.fd);
  l = {};
  const int fd =
      open((fs::path(key) / SaveFile::kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  l = {fd, 1, getpid()};
  return true;
}

// After the folder was removed (and made again) while owned: the lock held is on a
// lock file that is gone, so it is taken again on the one there now. False when
// another process has taken it meanwhile.
bool relockFolder(const std::string& key) {
  FolderLock& l = folderLocks()[key];
  const fs::path name = fs::path(key) / SaveFile::kLockName;
  if (const FileId held = idOf(l.fd); held.known && idOf(name.string()) == held) return true;
  const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  if (l.fd >= 0) close(l.fd);
  l = {fd, std::max(l.users, 1), getpid()};
  return true;
}

void unlockFolder(const std::string& key) {
  auto it = folderLocks().find(key);
  if (it == folderLocks().end() || it->second.pid != getpid()) return;
  if (--it->second.users > 0) return;
  if (it->second.fd >= 0) close(it->second.fd);
  folderLocks().erase(it);
}

// The folder's entries (a rename, a new file) are on the disk when it returns.
void syncFolder(const fs::path& file) {
  const int dfd = open(file.parent_path().empty() ? "." : file.parent_path().c_str(),
                       O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  repairStep("sync");
  fsync(dfd);
  close(dfd);
}

bool renameStep(const fs::path& from, const fs::path& to, std::string* why = nullptr) {
  std::error_code ec;
  repairStep("rename");
  fs::rename(from, to, ec);
  if (ec && why) *why = ec.message();
  return !ec;
}

// Rows for a new file: (preference, key) to (kind, value).
using NewRows = std::map<std::pair<bool, std::string>,
                         std::pair<int, std::shared_ptr<const SaveFile::Cell>>, std::less<>>;

// Makes `tmp` a whole save file holding `rows`, in one transaction with a rollback
// journal: a stop leaves it with a hot journal beside it (half-made) or whole. The
// commit syncs the file, and the journal's removal with the folder (synchronous=EXTRA),
// so the rows are on the disk when it returns.
bool writeNew(const fs::path& tmp, const NewRows& rows, std::string& why) {
  removeWithSides(tmp);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(tmp.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           vfsOrNull());
  if (rc == SQLITE_OK)
    rc = sqlite3_exec(db,
                      "PRAGMA journal_mode=DELETE; PRAGMA synchronous=EXTRA; BEGIN;"
                      "CREATE TABLE save_value(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT "
                      "NULL, value, sum INTEGER) WITHOUT ROWID;"
                      "CREATE TABLE save_pref(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL, "
                      "sum INTEGER) WITHOUT ROWID;"
                      "PRAGMA user_version = 2;",
                      nullptr, nullptr, nullptr);
  sqlite3_stmt* put[2] = {};
  if (rc == SQLITE_OK && !rows.empty()) {
    rc = sqlite3_prepare_v2(db,
                            "INSERT INTO save_value(key, kind, value, sum) VALUES(?1, ?2, ?3, ?4)",
                            -1, &put[0], nullptr);
    if (rc == SQLITE_OK)
      rc = sqlite3_prepare_v2(db, "INSERT INTO save_pref(key, value, sum) VALUES(?1, ?3, ?4)", -1,
                              &put[1], nullptr);
  }
  for (auto it = rows.begin(); rc == SQLITE_OK && it != rows.end(); ++it) {
    const auto& [pref, key] = it->first;
    const auto& [kind, cell] = it->second;
    sqlite3_stmt* st = put[pref ? 1 : 0];
    sqlite3_reset(st);
    if (!bindText(st, 1, key) || (!pref && sqlite3_bind_int(st, 2, kind) != SQLITE_OK) ||
        !bindCell(st, 3, *cell) ||
        sqlite3_bind_int64(st, 4, checksum(kind, key, *cell)) != SQLITE_OK) {
      rc = SQLITE_TOOBIG;
      why = "the value of " + inQuotes(key) + " is too large";
      break;
    }
    rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  for (sqlite3_stmt* st : put) sqlite3_finalize(st);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK && why.empty()) why = db ? escapeText(sqlite3_errmsg(db)) : "out of memory";
  if (sqlite3_close(db) != SQLITE_OK && rc == SQLITE_OK) rc = SQLITE_ERROR, why = "cannot close";
  std::error_code ec;
  if (rc == SQLITE_OK && fs::exists(tmp.string() + "-journal", ec))
    rc = SQLITE_ERROR, why = "the new file's journal is left over";
  return rc == SQLITE_OK;
}

// Whether `tmp` is a whole file made by writeNew: no journal beside it, and it reads.
bool wholeNewFile(const fs::path& tmp) {
  std::error_code ec;
  if (!fs::is_regular_file(tmp, ec) || fs::exists(tmp.string() + "-journal", ec)) return false;
  sqlite3* db = nullptr;
  bool whole = false;
  if (sqlite3_open_v2(tmp.c_str(), &db, SQLITE_OPEN_READONLY, vfsOrNull()) == SQLITE_OK) {
    for (const char* sql :
         {"PRAGMA integrity_check(1)",
          "SELECT 'ok' FROM save_value, save_pref LIMIT 0 UNION ALL SELECT 'ok'"}) {
      sqlite3_stmt* st = nullptr;
      whole = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
              sqlite3_step(st) == SQLITE_ROW && columnBytes(st, 0) == "ok";
      sqlite3_finalize(st);
      if (!whole) break;
    }
  }
  sqlite3_close(db);
  return whole;
}

// A fresh file is made under a side name and renamed into place, so a crash never
// leaves an empty or half-made save file behind. It is made with a rollback journal,
// which is gone when the commit returns; the WAL starts at the first real open.
bool createFresh(const fs::path& file, std::string& why) {
  const fs::path tmp = file.string() + ".new";
  bool ok = writeNew(tmp, {}, why) && renameStep(tmp, file, &why);
  // The new name must be durable before values go into the file.
  if (ok) syncFolder(file);
  removeWithSides(tmp);
  return ok;
}

// Whether nothing at the path means a save file: no file, and no journal or WAL of one.
bool nothingAt(const fs::path& file) {
  for (const char* side : {"", "-journal", "-wal"}) {
    std::error_code ec;
    if (fs::exists(file.string() + side, ec) || ec) return false;
  }
  return true;
}

// Whether the folder takes a new file, told without SQLite: the side name gets the
// bytes of a new file (so a full disk is found too) and is removed.
bool folderTakesFile(const fs::path& file, std::string& why) {
  static constexpr char kNewFile[3 * 4096] = {};
  const std::string tmp = file.string() + ".new";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  const ssize_t n = ::write(fd, kNewFile, sizeof kNewFile);
  const bool written = n == static_cast<ssize_t>(sizeof kNewFile);
  if (!written) why = n < 0 ? std::strerror(errno) : "the disk is full";
  ::close(fd);
  ::unlink(tmp.c_str());
  return written;
}

}  // namespace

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

bool SaveFile::ownedElsewhere(const fs::path& dir) {
  const std::string key = lockKeyOf(dir);
  if (!lockFolder(key)) return true;
  unlockFolder(key);
  return false;
}

bool SaveFile::openFile() {
  std::error_code ec;
  const fs::path dir = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
  fs::create_directories(dir, ec);
  const std::string key = lockKeyOf(dir);
  if (!lockFolder(key)) {
    inUseElsewhere_ = true;
    EngineLog::error("save folder " + inQuotes(dir.string()) +
                     " is in use by another process of the game; this one reads and writes "
                     "nothing there");
    return false;
  }
  lockKey_ = key;
  if (finishRepair()) return true;
  return failing_ ? false : openPath(true);
}

namespace {

// Moves what lies beside `file` (its journal or WAL, and the WAL's index when the WAL
// goes) beside `aside`, unless `aside` has one already; an empty journal or WAL is
// removed, and a WAL index whose WAL stays.
void moveSides(const fs::path& file, const fs::path& aside) {
  std::error_code ec;
  bool walMoved = fs::exists(aside.string() + "-wal", ec);
  for (const char* side : kSides) {
    const fs::path extra = file.string() + side;
    if (!fs::exists(fs::symlink_status(extra, ec))) continue;
    const bool empty = fs::file_size(extra, ec) == 0 && !ec;
    const bool isShm = std::string_view(side) == "-shm";
    if ((isShm && !walMoved) || (!isShm && empty)) {
      repairStep("remove");
      fs::remove(extra, ec);
      continue;
    }
    // One that cannot be the aside file's own is kept under a name of its own.
    const fs::path to = fs::exists(aside.string() + side, ec)
                            ? fs::path(asideName(file, "damaged").string() + side)
                            : fs::path(aside.string() + side);
    if (renameStep(extra, to) && to == fs::path(aside.string() + side))
      walMoved = walMoved || std::string_view(side) == "-wal";
  }
  syncFolder(file);
}

// An empty WAL or journal beside a file set aside holds nothing, and a WAL index
// without its WAL indexes nothing.
void tidySides(const fs::path& aside) {
  std::error_code ec;
  for (const char* side : {"-journal", "-wal"}) {
    const fs::path p = aside.string() + side;
    if (fs::is_regular_file(p, ec) && fs::file_size(p, ec) == 0 && !ec) {
      repairStep("remove");
      fs::remove(p, ec);
    }
  }
  const fs::path shm = aside.string() + "-shm";
  if (fs::exists(shm, ec) && !fs::exists(aside.string() + "-wal", ec)) {
    repairStep("remove");
    fs::remove(shm, ec);
  }
}

// The number in a name this store gives a file it sets aside (`save.sqlite3.damaged-`
// YYYYMMDD-HHMMSS, then -2, -3... when taken), for ordering; nothing for other names.
std::optional<std::pair<std::string, int>> asideOrder(const std::string& name,
                                                      const std::string& prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string rest = name.substr(prefix.size());
  const auto digits = [&](std::size_t from, std::size_t n) {
    return rest.size() >= from + n && std::all_of(rest.begin() + static_cast<long>(from),
                                                  rest.begin() + static_cast<long>(from + n),
                                                  [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(0, 8) || rest.size() < 15 || rest[8] != '-' || !digits(9, 6)) return std::nullopt;
  if (rest.size() == 15) return std::make_pair(rest, 1);
  if (rest[15] != '-' || rest.size() > 20 || !digits(16, rest.size() - 16)) return std::nullopt;
  return std::make_pair(rest.substr(0, 15), std::stoi(rest.substr(16)));
}

// The files set aside beside `file` (damaged ones, or foreign ones), oldest first.
std::vector<fs::path> asideFiles(const fs::path& file, const char* why) {
  const std::string prefix = file.filename().string() + "." + why + "-";
  std::vector<std::pair<std::pair<std::string, int>, fs::path>> found;
  std::error_code ec;
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (auto order = asideOrder(it->path().filename().string(), prefix))
      found.emplace_back(*order, it->path());
  std::sort(found.begin(), found.end());
  std::vector<fs::path> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

// Sets a file aside under `aside` with its journal or WAL, which belong to it, and the
// WAL's index; an empty one (made by our own look at the file) holds nothing. The file
// first: a stop after it leaves the rest under the save's name, moved at the next start.
bool moveAside(const fs::path& file, const fs::path& aside, std::string& why) {
  if (!renameStep(file, aside, &why)) return false;
  moveSides(file, aside);
  return true;
}

}  // namespace

// Where a repair stopped dead (killed, or the power lost) is found and finished.
// Copies being read are removed, and with them what set-aside files need no more (an
// empty WAL, a WAL index without a WAL). With no save file: a repair that had set the
// damaged file aside puts its whole new file in place; one that had not made it yet
// (or a version that set the file aside before its values were rescued) rescues them
// from the newest damaged file, which stays where it is. A half-made new file is
// removed. True when this opened the file.
bool SaveFile::finishRepair() {
  const std::string f = file_.string();
  removeWithSides(f + ".reading");
  std::error_code ec;
  for (const char* why : {"damaged", "foreign"})
    for (const fs::path& aside : asideFiles(file_, why)) {
      removeWithSides(aside.string() + ".reading");
      tidySides(aside);
    }
  if (fs::exists(fs::symlink_status(file_, ec))) {
    removeWithSides(f + ".new");
    return false;
  }
  const std::vector<fs::path> damaged = asideFiles(file_, "damaged");
  // A stop between setting the file aside and its journal or WAL.
  if (!damaged.empty()) moveSides(file_, damaged.back());
  if (wholeNewFile(f + ".new")) {
    std::string why;
    if (renameStep(f + ".new", file_, &why)) {
      syncFolder(file_);
      EngineLog::info(
          "save file " + inQuotes(f) +
          ": a repair that was stopped is finished; the values it rescued are in place");
    }
    return false;
  }
  removeWithSides(f + ".new");
  if (damaged.empty()) return false;
  repair(damaged.back(), "its repair was stopped before the values were rescued");
  return db_ != nullptr;
}

bool SaveFile::openPath(bool waitForWrite) {
  std::error_code ec;
  // Refused before SQLite opens it, which would block on a pipe for good.
  if (const std::string what = notRegular(file_); !what.empty()) {
    told_ = failing_ = true;
    const std::string line = "save file " + inQuotes(file_.string()) + " is refused (" + what +
                             "): progress made in this run cannot be saved";
    EngineLog::error(line);
    if (cannotSaveListener()) cannotSaveListener()(line);
    return false;
  }

  const bool exists = fs::exists(file_, ec);
  OpenResult r{Open::Ok, {}};
  const auto bytes = [](const fs::path& p) {
    std::error_code e;
    const auto n = fs::file_size(p, e);
    return e ? std::uintmax_t{0} : n;
  };
  if (exists && fs::is_regular_file(file_, ec) && bytes(file_) == 0 &&
      bytes(file_.string() + "-wal") == 0 && bytes(file_.string() + "-journal") == 0) {
    r = {Open::Damaged, "the file is empty"};
  } else if (!exists) {
    // With nothing to read, making the file can wait for the first write (it was most
    // of a first start); whether the folder takes one is told now.
    const bool wait = waitForWrite && nothingAt(file_);
    std::string why;
    if (!(wait ? folderTakesFile(file_, why) : createFresh(file_, why))) {
      // A folder that takes no new file: reads find nothing, writes are held.
      EngineLog::error("save file " + inQuotes(file_.string()) + " cannot be made (" + why +
                       "): progress made in this run cannot be saved");
      told_ = failing_ = true;
      return false;
    }
    if (wait) {
      unmade_ = true;
      return true;
    }
    r = openDb(file_.string(), db_);
  } else {
    // A newer version's file is not opened for writing at all: even a look that
    // writes nothing would leave a WAL beside it. The header only hints (it may be
    // garbage); the open tells.
    if (headerVersion(file_) > kLayoutVersion) {
      r = openReadOnly(file_, db_, true);
      if (!r.newer) {
        db_.reset();
        r = openDb(file_.string(), db_);
      }
    } else {
      r = openDb(file_.string(), db_);
    }
    // A file that opens for reading only still gives its values.
    if (r.state == Open::Newer || r.state == Open::Unusable) {
      db_.reset();
      const OpenResult ro = openReadOnly(file_, db_, r.state == Open::Newer);
      if (ro.state == Open::ReadOnly) {
        r = {Open::ReadOnly, ro.newer ? ro.reason : r.reason, -1, ro.newer};
      } else {
        db_.reset();
        if (r.state == Open::Newer) r = {Open::Unusable, ro.reason};
      }
    }
    newer_ = r.state == Open::ReadOnly && r.newer;
  }
  // Rows that pass our checksums in a file that looks foreign: its schema is damaged,
  // it is no other program's file.
  int ours = 0;
  if (r.state == Open::Foreign && !r.oursIntact) {
    db_.reset();
    rescue(file_, file_, &ours);
    if (ours > 0) r = {Open::Damaged, "its schema is damaged: " + r.reason};
  }
  if (r.state == Open::Damaged || r.state == Open::Foreign) {
    db_.reset();
    setAside(r.reason, r.state == Open::Foreign);
    return db_ != nullptr;
  }
  if (r.state == Open::ReadOnly && newer_) {
    readOnly_ = told_ = failing_ = true;
    const std::string line = "save file " + inQuotes(file_.string()) +
                             " was written by a newer version of the game (" + r.reason +
                             "; this one writes layout " + std::to_string(kLayoutVersion) +
                             "): it is read and left as it is, so progress cannot be saved by "
                             "this version";
    EngineLog::error(line);
    if (cannotSaveListener()) cannotSaveListener()(line);
    return true;
  }
  if (r.state == Open::ReadOnly) {
    readOnly_ = true;
    told_ = failing_ = true;
    std::string reason = r.reason;
    if (db_ && !db_->privateDir.empty())
      reason += "; its last committed state is read from a copy, as its folder takes no writes";
    EngineLog::error("save file " + inQuotes(file_.string()) + " cannot be written (" + reason +
                     "): progress made in this run cannot be saved");
    if (cannotSaveListener()) cannotSaveListener()("save file cannot be written");
    if (db_) return true;
    db_.reset();
    return false;
  }
  if (r.state != Open::Ok) {
    // Reads and writes try the file again; values made meanwhile are held.
    db_.reset();
    told_ = failing_ = true;
    EngineLog::error("save file " + inQuotes(file_.string()) + " cannot be opened (" + r.reason +
                     "): progress made in this run cannot be saved");
    if (cannotSaveListener()) cannotSaveListener()("save file cannot be opened");
    return false;
  }
  if (r.migrated >= 0)
    EngineLog::info("save file " + inQuotes(file_.string()) + ": " + std::to_string(r.migrated) +
                    " values of an earlier version now carry checksums");
  return true;
}

void SaveFile::setAside(const std::string& reason, bool foreign) {
  if (!foreign) {
    repair(file_, reason);
    return;
  }
  const fs::path aside = asideName(file_, "foreign");
  const std::string what = " is not a save file of this game (";
  std::string why;
  if (!moveAside(file_, aside, why)) {
    EngineLog::error("save file " + inQuotes(file_.string()) + what + reason +
                     ") and cannot be moved aside (" + why +
                     "): it is left as it is, and progress is kept in memory for this run");
    return;
  }
  if (!createFresh(file_, why) || openDb(file_.string(), db_).state != Open::Ok) {
    db_.reset();
    EngineLog::error("save file " + inQuotes(file_.string()) + what + reason + "): kept as " +
                     inQuotes(aside.string()) + "; no new file can be made (" + why +
                     "), so progress is kept in memory for this run");
    return;
  }
  std::string failure;
  bool damaged = false;
  writeHeld(failure, damaged);
  EngineLog::error("save file " + inQuotes(file_.string()) + what + reason + "): kept as " +
                   inQuotes(aside.string()) + "; a new save file replaces it");
}

void SaveFile::repair(const fs::path& from, const std::string& reason) {
  db_.reset();
  NewRows rows;
  for (auto& [k, row] : rescue(from, file_))
    rows.emplace(std::make_pair(row.kind == 0, row.key),
                 std::make_pair(row.kind, std::make_shared<const Cell>(std::move(row.cell))));
  const std::size_t rescued = rows.size();
  // Held values are newer than anything in the file.
  for (const auto& [k, held] : pending_) rows[k] = {held.kind, held.cell};
  const std::string f = file_.string();
  const bool inPlace = from == file_;
  const fs::path aside = inPlace ? asideName(file_, "damaged") : from;
  const std::string n = std::to_string(rescued) + (rescued == 1 ? " value" : " values");
  const std::string head = "save file " + inQuotes(f) + " is damaged (" + reason + "): ";
  // The damaged file stays the readable copy until the new one is whole on the disk.
  std::string why;
  bool ok = writeNew(f + ".new", rows, why);
  if (ok && inPlace && !moveAside(file_, aside, why)) ok = false;
  if (ok) ok = renameStep(f + ".new", file_, &why);
  if (ok) {
    syncFolder(file_);
    if (openDb(f, db_).state != Open::Ok) {
      db_.reset();
      ok = false;
      why = "the new file does not open";
    }
  }
  if (!ok) {
    // A whole new file is kept when the damaged one is aside already: the next start
    // puts it in place.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file_, ec))) removeWithSides(f + ".new");
    // What could be read is held, and written when the folder takes a file again.
    for (const auto& [k, row] : rows) pending_[k] = Held{row.first, row.second};
    failing_ = true;
    if (told_) return;
    told_ = true;
    const std::string line =
        head + "a new file cannot be made beside it (" + why + "), so it " +
        (fs::exists(file_) ? "is left as it is" : "is kept as " + inQuotes(aside.string())) +
        ", and the " + n + " that could be read are kept for this run";
    EngineLog::error(line);
    if (cannotSaveListener()) cannotSaveListener()(line);
    return;
  }
  pending_.clear();
  std::string msg = head + "kept as " + inQuotes(aside.string()) + "; a new save file replaces it";
  msg +=
      rescued == 0 ? "; nothing in it could be read" : ", keeping the " + n + " that could be read";
  EngineLog::error(msg);
}

void SaveFile::openMemory() {
  file_.clear();
  OpenResult r = openDb(":memory:", db_);
  if (r.state != Open::Ok) {
    db_.reset();
    EngineLog::error("save store cannot start (" + r.reason + "): nothing will be kept");
  }
}

void SaveFile::replaceDamaged(const std::string& reason) {
  // The damaged file and its WAL are kept as they are: no checkpoint at close.
  if (db_) db_->leaveAsIs();
  db_.reset();
  if (file_.empty()) {
    EngineLog::error("save store in memory failed (" + reason + "); starting it again empty");
    openMemory();
    return;
  }
  EngineLog::error("save file " + inQuotes(file_.string()) + " failed while in use (" + reason +
                   ")");
  repair(file_, reason);
}

void SaveFile::cannotSave(const std::string& why) {
  failing_ = true;
  if (told_) return;
  told_ = true;
  const std::string line = "save file " + inQuotes(describe(file_)) + ": cannot write (" + why +
                           "): progress is kept for this run and written again at the next save";
  EngineLog::error(line);
  if (cannotSaveListener()) cannotSaveListener()(line);
}

bool SaveFile::writeHeld(std::string& why, bool& damaged) {
  damaged = false;
  if (pending_.empty()) return true;
  if (!db_ || !db_->put || !db_->putPref) {
    if (why.empty()) why = "the file is read-only";
    return false;
  }
  Db& d = *db_;
  int rc = d.exec("BEGIN IMMEDIATE");
  for (auto it = pending_.begin(); rc == SQLITE_OK && it != pending_.end(); ++it) {
    const bool pref = it->first.first;
    const std::string& key = it->first.second;
    const Cell& c = *it->second.cell;
    sqlite3_stmt* s = pref ? d.putPref : d.put;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    bool bound = bindText(s, 1, key);
    const std::int64_t sum = checksum(it->second.kind, key, c);
    if (pref) {
      bound = bound && bindCell(s, 2, c) && sqlite3_bind_int64(s, 3, sum) == SQLITE_OK;
    } else {
      bound = bound && sqlite3_bind_int(s, 2, it->second.kind) == SQLITE_OK && bindCell(s, 3, c) &&
              sqlite3_bind_int64(s, 4, sum) == SQLITE_OK;
    }
    if (!bound) {
      why = "the value of " + inQuotes(key) + " is too large";
      rc = SQLITE_TOOBIG;
      break;
    }
    rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    if (rc != SQLITE_OK) why = d.error();
    sqlite3_reset(s);
  }
  if (rc == SQLITE_OK) {
    rc = d.exec("COMMIT");
    if (rc != SQLITE_OK) why = d.error();
  } else if (why.empty()) {
    why = d.error();
  }
  if (rc == SQLITE_OK) {
    pending_.clear();
    return true;
  }
  if (!sqlite3_get_autocommit(d.db)) d.exec("ROLLBACK");
  damaged = isDamage(rc);
  // A value too large for SQLite is dropped, or it would block every later write.
  if (primaryOf(rc) == SQLITE_TOOBIG)
    for (auto it = pending_.begin(); it != pending_.end();)
      it = it->second.cell->bytes.size() > static_cast<std::size_t>(INT_MAX) ? pending_.erase(it)
                                                                             : std::next(it);
  return false;
}

bool SaveFile::flush() {
  if (groupDepth_ > 0) return true;
  if (pending_.empty()) return true;
  if (inUseElsewhere_) return false;
  std::string why;
  // A newer version's file stays as it is for the run.
  if (unmade_)
    openLate(why);
  else if ((!db_ || readOnly_) && !newer_)
    reopen();
  if (db_ && !readOnly_ && !file_.empty() && fileGone() && !remake(why)) {
    cannotSave(why);
    return false;
  }
  bool damaged = false;
  // In an outage the WAL may hold the space the write needs: it goes first.
  const bool folded = failing_ && checkpoint();
  bool ok = writeHeld(why, damaged);
  // A disk that has just filled up: the WAL's space may take the write.
  if (!ok && !damaged && !folded && checkpoint()) ok = writeHeld(why, damaged);
  if (!ok && damaged) {
    replaceDamaged(why);
    ok = pending_.empty();
    if (!ok) ok = writeHeld(why, damaged);
  }
  if (ok) {
    // The outage is over; the next one is told again.
    if (failing_ && !file_.empty())
      EngineLog::info("save file " + inQuotes(file_.string()) + ": progress is saved again");
    failing_ = told_ = false;
    return true;
  }
  cannotSave(why);
  return false;
}

bool SaveFile::checkpoint() {
  if (!db_ || !db_->db || !db_->ours || readOnly_ || sqlite3_db_readonly(db_->db, "main") != 0)
    return false;
  // Cut to nothing where it can be; a reader would only let the pages be folded in.
  if (sqlite3_wal_checkpoint_v2(db_->db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) ==
      SQLITE_OK)
    return true;
  return sqlite3_wal_checkpoint_v2(db_->db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) ==
         SQLITE_OK;
}

bool SaveFile::fileGone() const { return idOf(file_.string()) != db_->file; }

bool SaveFile::remake(std::string& why) {
  // Every value the open file holds goes into the new one; held values are newer.
  std::map<std::pair<int, std::string>, Salvaged> rows;
  readRows(db_->db, !db_->legacy, "ASC", rows);
  for (auto& [k, row] : rows)
    pending_.try_emplace(HeldKey{row.kind == 0, row.key},
                         Held{row.kind, std::make_shared<const Cell>(std::move(row.cell))});
  const std::string f = file_.string();
  const FileId wal = db_->wal, shm = db_->shm;
  db_->leaveAsIs();
  db_.reset();
  // A WAL or WAL index of the old file left under the name would be read as the new
  // file's; what another program put there stays.
  if (wal.known && idOf(f + "-wal") == wal) unlink((f + "-wal").c_str());
  if (shm.known && idOf(f + "-shm") == shm) unlink((f + "-shm").c_str());
  if (!folderAgain(why)) return false;
  std::error_code ec;
  const std::string n = std::to_string(pending_.size());
  std::string msg;
  if (fs::exists(file_, ec)) {
    // Another file was put in its place: it is kept, with what lies beside it.
    const fs::path aside = asideName(file_, "replaced");
    fs::rename(file_, aside, ec);
    if (ec) {
      why = "another file was put in its place and cannot be moved aside: " + ec.message();
      return false;
    }
    for (const char* side : kSides)
      if (fs::exists(f + side, ec)) fs::rename(f + side, aside.string() + side, ec);
    msg = " was replaced by another file while in use; that file is kept as " +
          inQuotes(aside.string()) + ", and this one is made again with the " + n +
          " values of this run";
  } else {
    msg = " was removed while in use; it is made again with the " + n + " values of this run";
  }
  if (!makeFresh(why)) return false;
  EngineLog::warn("save file " + inQuotes(f) + msg);
  return true;
}

bool SaveFile::folderAgain(std::string& why) {
  std::error_code ec;
  fs::create_directories(file_.has_parent_path() ? file_.parent_path() : fs::path("."), ec);
  if (!lockKey_.empty() && !relockFolder(lockKey_)) {
    inUseElsewhere_ = true;
    why = "the folder was removed while in use, and another process of the game owns it now";
    return false;
  }
  return true;
}

bool SaveFile::makeFresh(std::string& why) {
  if (!createFresh(file_, why)) return false;
  const OpenResult r = openDb(file_.string(), db_);
  if (r.state == Open::Ok) return true;
  db_.reset();
  why = r.reason;
  return false;
}

void SaveFile::openLate(std::string& why) {
  unmade_ = false;
  if (!folderAgain(why)) return;
  // A file put there meanwhile is opened as one found at start.
  if (nothingAt(file_))
    makeFresh(why);
  else if (!openPath(false) && !failing_)
    openMemory();
}

void SaveFile::openForRead() {
  if (db_) return;
  std::error_code ec;
  if (!unmade_) {
    reopen();
  } else if (fs::exists(file_, ec)) {
    std::string why;
    openLate(why);
  }
}

bool SaveFile::reopen() {
  if (file_.empty() || inUseElsewhere_ || newer_) return false;
  if (!notRegular(file_).empty()) return false;
  // The folder may take writes again (space freed, permissions mended).
  std::string why;
  std::error_code ec;
  if (!fs::exists(file_, ec) && !createFresh(file_, why)) return false;
  std::unique_ptr<Db> again;
  const OpenResult r = openDb(file_.string(), again);
  if (r.state == Open::Ok || (r.state == Open::ReadOnly && !db_)) {
    db_ = std::move(again);
    readOnly_ = r.state == Open::ReadOnly;
    return true;
  }
  return false;
}

bool SaveFile::held(std::string_view key) const {
  return pending_.find(HeldKey{false, std::string(key)}) != pending_.end();
}

void SaveFile::beginGroup() { ++groupDepth_; }

bool SaveFile::endGroup() {
  if (groupDepth_ > 0) --groupDepth_;
  return groupDepth_ > 0 || flush();
}

bool SaveFile::write(bool pref, std::string_view key, int kind, Cell cell) {
  pending_[HeldKey{pref, std::string(key)}] =
      Held{kind, std::make_shared<const Cell>(std::move(cell))};
  return flush();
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

namespace {
void damagedValue(const fs::path& file, std::string_view key) {
  EngineLog::warn("save file " + inQuotes(describe(file)) + ": the value of " + inQuotes(key) +
                  " is damaged and reads as absent");
}
}  // namespace

std::optional<std::int32_t> SaveFile::getInt(std::string_view key) {
  auto c = read(key, Kind::Int);
  if (!c) return std::nullopt;
  if (c->type != SQLITE_INTEGER || c->i < INT32_MIN || c->i > INT32_MAX) {
    damagedValue(file_, key);
    return std::nullopt;
  }
  return static_cast<std::int32_t>(c->i);
}

std::optional<float> SaveFile::getFloat(std::string_view key) {
  auto c = read(key, Kind::Float);
  if (!c) return std::nullopt;
  if (c->type == SQLITE_NULL) return std::nanf("");
  if (c->type != SQLITE_FLOAT && c->type != SQLITE_INTEGER) {
    damagedValue(file_, key);
    return std::nullopt;
  }
  return static_cast<float>(c->type == SQLITE_INTEGER ? static_cast<double>(c->i) : c->d);
}

std::optional<std::string> SaveFile::getText(std::string_view key) {
  auto c = read(key, Kind::Text);
  if (!c) return std::nullopt;
  if (c->type != SQLITE_TEXT && c->type != SQLITE_BLOB) {
    damagedValue(file_, key);
    return std::nullopt;
  }
  return std::move(c->bytes);
}

std::optional<std::vector<std::int32_t>> SaveFile::getInts(std::string_view key) {
  auto c = read(key, Kind::Ints);
  if (!c) return std::nullopt;
  if ((c->type != SQLITE_BLOB && c->type != SQLITE_NULL) || c->bytes.size() % 4 != 0) {
    damagedValue(file_, key);
    return std::nullopt;
  }
  std::vector<std::int32_t> out(c->bytes.size() / 4);
  for (std::size_t j = 0; j < out.size(); ++j)
    out[j] = static_cast<std::int32_t>(getU32(c->bytes.data() + 4 * j));
  return out;
}

std::optional<std::vector<float>> SaveFile::getFloats(std::string_view key) {
  auto c = read(key, Kind::Floats);
  if (!c) return std::nullopt;
  if ((c->type != SQLITE_BLOB && c->type != SQLITE_NULL) || c->bytes.size() % 4 != 0) {
    damagedValue(file_, key);
    return std::nullopt;
  }
  std::vector<float> out(c->bytes.size() / 4);
  for (std::size_t j = 0; j < out.size(); ++j) out[j] = bitsFloat(getU32(c->bytes.data() + 4 * j));
  return out;
}

std::optional<std::vector<std::string>> SaveFile::getTexts(std::string_view key) {
  auto c = read(key, Kind::Texts);
  if (!c) return std::nullopt;
  std::vector<std::string> out;
  const std::string& b = c->bytes;
  std::size_t at = 0;
  bool ok = c->type == SQLITE_BLOB || c->type == SQLITE_NULL;
  while (ok && at < b.size()) {
    if (b.size() - at < 4) {
      ok = false;
      break;
    }
    const std::size_t n = getU32(b.data() + at);
    at += 4;
    if (b.size() - at < n) {
      ok = false;
      break;
    }
    out.emplace_back(b, at, n);
    at += n;
  }
  if (!ok) {
    damagedValue(file_, key);
    return std::nullopt;
  }
  return out;
}

bool SaveFile::has(std::string_view key) {
  for (Kind k : {Kind::Int, Kind::Float, Kind::Text, Kind::Ints, Kind::Floats, Kind::Texts})
    if (read(key, k)) return true;
  return false;
}

bool SaveFile::setInt(std::string_view key, std::int32_t value) {
  Cell c;
  c.type = SQLITE_INTEGER;
  c.i = value;
  return write(false, key, static_cast<int>(Kind::Int), std::move(c));
}

bool SaveFile::setFloat(std::string_view key, float value) {
  Cell c;
  // NaN is stored as NULL by SQLite; the cell says so from the start, so the sum
  // written matches the value read back.
  c.type = std::isnan(value) ? SQLITE_NULL : SQLITE_FLOAT;
  c.d = std::isnan(value) ? 0 : value;
  return write(false, key, static_cast<int>(Kind::Float), std::move(c));
}

bool SaveFile::setText(std::string_view key, std::string_view value) {
  Cell c;
  c.type = SQLITE_TEXT;
  c.bytes = value;
  return write(false, key, static_cast<int>(Kind::Text), std::move(c));
}

bool SaveFile::setInts(std::string_view key, std::span<const std::int32_t> values) {
  Cell c;
  c.type = SQLITE_BLOB;
  c.bytes.reserve(values.size() * 4);
  for (std::int32_t v : values) putU32(c.bytes, static_cast<std::uint32_t>(v));
  return write(false, key, static_cast<int>(Kind::Ints), std::move(c));
}

bool SaveFile::setFloats(std::string_view key, std::span<const float> values) {
  Cell c;
  c.type = SQLITE_BLOB;
  c.bytes.reserve(values.size() * 4);
  for (float v : values) putU32(c.bytes, floatBits(v));
  return write(false, key, static_cast<int>(Kind::Floats), std::move(c));
}

bool SaveFile::setTexts(std::string_view key, std::span<const std::string> values) {
  Cell c;
  c.type = SQLITE_BLOB;
  for (const std::string& v : values) {
    if (v.size() > UINT32_MAX) return false;
    putU32(c.bytes, static_cast<std::uint32_t>(v.size()));
    c.bytes += v;
  }
  return write(false, key, static_cast<int>(Kind::Texts), std::move(c));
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

bool SaveFile::setPref(std::string_view key, std::string_view value) {
  Cell c;
  c.type = SQLITE_TEXT;
  c.bytes = value;
  return write(true, key, 0, std::move(c));
}

void SaveFile::onCannotSave(std::function<void(const std::string&)> fn) {
  cannotSaveListener() = std::move(fn);
}

void SaveFile::onRepairStep(std::function<void(const char*)> fn) {
  repairStepListener() = std::move(fn);
}

void SaveFile::useVfs(std::string name) { vfsName() = std::move(name); }

namespace {
std::unique_ptr<SaveFile>& sharedSlot() {
  static std::unique_ptr<SaveFile> slot;
  return slot;
}
fs::path& chosenDir() {
  static fs::path dir;
  return dir;
}
std::string& appName() {
  static std::string name = "undercover";
  return name;
}
}  // namespace

SaveFile& SaveFile::shared() {
  auto& slot = sharedSlot();
  if (!slot) {
    const fs::path dir = directory();
    if (dir.empty()) {
      EngineLog::error(
          "no folder for the save file (set UC_SAVE_DIR or HOME): progress is kept in memory for "
          "this run");
      slot = std::make_unique<SaveFile>();
    } else {
      slot = std::make_unique<SaveFile>(dir / kFileName);
    }
  }
  return *slot;
}

void SaveFile::setDirectory(fs::path dir) {
  chosenDir() = std::move(dir);
  sharedSlot().reset();
}

void SaveFile::setAppName(std::string app) {
  if (app == appName()) return;
  appName() = std::move(app);
  sharedSlot().reset();
}

fs::path SaveFile::directory() {
  if (!chosenDir().empty()) return chosenDir();
  if (const char* env = std::getenv("UC_SAVE_DIR"); env && *env) return env;
  // Relative XDG paths are to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
    return fs::path(xdg) / appName();
  if (const char* home = std::getenv("HOME"); home && *home)
    return fs::path(home) / ".local/share" / appName();
  return {};
}

}  // namespace uc
