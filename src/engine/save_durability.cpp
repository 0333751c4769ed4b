// Journal: WAL with synchronous=FULL, so a commit is on the disk when it returns and
// a crash mid-write rolls back. The WAL is checkpointed every kWalPages pages and cut
// back to that size, so it fits a phone's last megabyte; a refused write and a close
// fold it into the file and cut it to nothing first, and so get its space back.
// A write the disk refuses is held in memory, read back, and written again with the
// next write and at close; each outage is told when it begins and when it ends.
#include "engine/save_file_parts.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>

#include "engine/log.h"

namespace fs = std::filesystem;

namespace uc {

using namespace save_detail;

namespace save_detail {

// The folder's entries (a rename, a new file) are on the disk when it returns.
void syncFolder(const fs::path& file) {
  const int dfd = open(file.parent_path().empty() ? "." : file.parent_path().c_str(),
                       O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  repairStep("sync");
  fsync(dfd);
  close(dfd);
}

bool renameStep(const fs::path& from, const fs::path& to, std::string* why) {
  std::error_code ec;
  repairStep("rename");
  fs::rename(from, to, ec);
  if (ec && why) *why = ec.message();
  return !ec;
}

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

}  // namespace save_detail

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

bool SaveFile::makeFresh(std::string& why) {
  if (!createFresh(file_, why)) return false;
  const OpenResult r = openDb(file_.string(), db_);
  if (r.state == Open::Ok) return true;
  db_.reset();
  why = r.reason;
  return false;
}

}  // namespace uc
