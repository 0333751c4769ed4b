// Repair: a damaged file is kept aside under a new name, and what can still be read of
// it (rows that pass their checksums) is carried into a new file; a foreign file is
// kept aside untouched. A start finishes a repair a stop cut short.
#include "engine/save_file_parts.h"

#if UC_SQLITE_RECOVER
#include <sqlite3recover.h>
// The extension's cell table (ext/recover/dbdata.c), built into SQLite's core.
struct sqlite3_api_routines;
extern "C" int sqlite3_dbdata_init(sqlite3*, char**, const sqlite3_api_routines*);
#endif
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <vector>

#include "engine/log.h"

namespace fs = std::filesystem;

namespace uc {

using namespace save_detail;

namespace {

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

}  // namespace

namespace save_detail {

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

// Every row of both tables that reads and passes its checksum (any row, when the
// layout has no sums), in key order up to the first fault; a row found already is
// kept as it is.
void readRows(sqlite3* db, bool sums, const char* order, Rows& found) {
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
Rows rescue(const fs::path& damaged, const fs::path& save, int* checked) {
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

// Sets a file aside under `aside` with its journal or WAL, which belong to it, and the
// WAL's index; an empty one (made by our own look at the file) holds nothing. The file
// first: a stop after it leaves the rest under the save's name, moved at the next start.
bool moveAside(const fs::path& file, const fs::path& aside, std::string& why) {
  if (!renameStep(file, aside, &why)) return false;
  moveSides(file, aside);
  return true;
}

}  // namespace save_detail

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

}  // namespace uc
