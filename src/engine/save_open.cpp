// Opening the save file: what stands at its path, whether it is ours, whether it takes
// writes, and a file made only at the first write.
#include "engine/save_file_parts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/log.h"

namespace fs = std::filesystem;

namespace uc {

using namespace save_detail;

namespace save_detail {

// Opens `name` (a file, or ":memory:") and readies the statements; on success
// `out` holds the database (also when it is read-only).
// `readOnlyMode` opens an existing file for reading only (1), as an immutable one (2)
// when its folder takes no -shm file. A file of a newer layout is Newer, unless
// `newerOk`: then it is read where its layout allows and never written. A
// `privateCopy` is a file of our own making, on the default VFS; it is never written.
OpenResult openDb(const std::string& name, std::unique_ptr<SaveFile::Db>& out, int readOnlyMode,
                  bool newerOk, bool privateCopy) {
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

// Whether nothing at the path means a save file: no file, and no journal or WAL of one.
bool nothingAt(const fs::path& file) {
  for (const char* side : {"", "-journal", "-wal"}) {
    std::error_code ec;
    if (fs::exists(file.string() + side, ec) || ec) return false;
  }
  return true;
}

}  // namespace save_detail

namespace {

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

void SaveFile::openMemory() {
  file_.clear();
  OpenResult r = openDb(":memory:", db_);
  if (r.state != Open::Ok) {
    db_.reset();
    EngineLog::error("save store cannot start (" + r.reason + "): nothing will be kept");
  }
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

}  // namespace uc
