// Layout: one table of typed values and one of preferences.
//   save_value(key TEXT PRIMARY KEY, kind INTEGER, value)  kind is SaveFile::Kind
//   save_pref(key TEXT PRIMARY KEY, value TEXT)
// Ints are INTEGER, floats REAL (NaN reads back from the NULL SQLite makes of it),
// texts TEXT. Arrays are BLOBs: ints and floats as 4 little-endian bytes each (a
// float by its bit pattern), texts as a 4-byte little-endian length and the bytes.
// Each write is its own transaction in a rollback journal with synchronous=FULL,
// so it is on the disk when the step returns and a crash mid-write rolls back.
#include "engine/save_file.h"

#include <sqlite3.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "engine/log.h"

namespace fs = std::filesystem;

namespace uc {

namespace {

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

std::string inQuotes(std::string_view s) {
  std::string out = "\"";
  out += s;
  out += '"';
  return out;
}

std::string describe(const fs::path& file) { return file.empty() ? "(memory)" : file.string(); }

}  // namespace

struct SaveFile::Cell {
  int type = SQLITE_NULL;
  std::int64_t i = 0;
  double d = 0;
  std::string bytes;
};

struct SaveFile::Db {
  sqlite3* db = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* put = nullptr;
  sqlite3_stmt* getPref = nullptr;
  sqlite3_stmt* putPref = nullptr;
  ~Db() {
    for (sqlite3_stmt* s : {get, put, getPref, putPref}) sqlite3_finalize(s);
    sqlite3_close_v2(db);
  }
  std::string error() const { return db ? sqlite3_errmsg(db) : "out of memory"; }
};

namespace {

enum class Open { Ok, Damaged, Unusable };

struct OpenResult {
  Open state;
  std::string reason;
};

// Opens `name` (a file, or ":memory:") and readies the statements; on success
// `out` holds the database.
OpenResult openDb(const std::string& name, std::unique_ptr<SaveFile::Db>& out) {
  auto db = std::make_unique<SaveFile::Db>();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(name.c_str(), &db->db, flags, nullptr);
  if (rc != SQLITE_OK) return {isDamage(rc) ? Open::Damaged : Open::Unusable, db->error()};
  sqlite3_busy_timeout(db->db, 2000);
  // The file is outside data: whatever its schema holds (triggers, views) may not
  // reach functions with side effects, nor write to the schema itself.
  sqlite3_db_config(db->db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db->db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_extended_result_codes(db->db, 1);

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
    if (verdict != "ok") return {Open::Damaged, "integrity check: " + verdict};
  } else {
    std::string why = db->error();
    sqlite3_finalize(check);
    return {isDamage(rc) ? Open::Damaged : Open::Unusable, why};
  }

  // Tables of our names with other columns, or triggers that would act on our
  // writes: not a file of ours. Checked before anything is written, so a file kept
  // aside keeps its bytes.
  {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db->db, "SELECT name FROM sqlite_master WHERE type = 'trigger'", -1,
                            &st, nullptr);
    const bool hasTrigger = rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    if (rc != SQLITE_OK) return {Open::Damaged, db->error()};
    if (hasTrigger) return {Open::Damaged, "unexpected layout: a trigger"};
  }
  for (const char* probe : {"SELECT key, kind, value FROM save_value LIMIT 0",
                            "SELECT key, value FROM save_pref LIMIT 0"}) {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db->db, probe, -1, &st, nullptr);
    sqlite3_finalize(st);
    if (rc == SQLITE_OK) continue;
    std::string why = db->error();
    if (why.rfind("no such table", 0) == 0) continue;
    return {Open::Damaged, "unexpected layout: " + why};
  }

  const char* schema =
      "PRAGMA journal_mode=DELETE;"
      "PRAGMA synchronous=FULL;"
      "CREATE TABLE IF NOT EXISTS save_value("
      "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID;"
      "CREATE TABLE IF NOT EXISTS save_pref("
      "key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID;";
  rc = sqlite3_exec(db->db, schema, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    const bool readOnly = (rc & 0xff) == SQLITE_READONLY || (rc & 0xff) == SQLITE_CANTOPEN ||
                          (rc & 0xff) == SQLITE_IOERR || (rc & 0xff) == SQLITE_FULL ||
                          (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_PERM;
    return {readOnly ? Open::Unusable : Open::Damaged, db->error()};
  }
  struct {
    sqlite3_stmt** stmt;
    const char* sql;
  } statements[] = {
      {&db->get, "SELECT kind, value FROM save_value WHERE key = ?1"},
      {&db->put,
       "INSERT INTO save_value(key, kind, value) VALUES(?1, ?2, ?3) "
       "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value"},
      {&db->getPref, "SELECT value FROM save_pref WHERE key = ?1"},
      {&db->putPref,
       "INSERT INTO save_pref(key, value) VALUES(?1, ?2) "
       "ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
  };
  for (auto& s : statements) {
    rc = sqlite3_prepare_v2(db->db, s.sql, -1, s.stmt, nullptr);
    if (rc != SQLITE_OK) return {Open::Damaged, "unexpected layout: " + db->error()};
  }
  out = std::move(db);
  return {Open::Ok, {}};
}

// A name beside `file` that no file has yet.
fs::path asideName(const fs::path& file) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  const std::string base = file.string() + ".damaged-" + stamp;
  std::error_code ec;
  fs::path aside = base;
  for (int n = 2; fs::exists(aside, ec) || fs::exists(aside.string() + "-journal", ec); ++n)
    aside = base + "-" + std::to_string(n);
  return aside;
}

bool bindText(sqlite3_stmt* s, int index, std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
  return sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK;
}

}  // namespace

SaveFile::SaveFile(fs::path file) : file_(std::move(file)) {
  if (!openFile()) openMemory();
}

SaveFile::SaveFile() { openMemory(); }

SaveFile::~SaveFile() = default;

bool SaveFile::openFile() {
  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  OpenResult r = openDb(file_.string(), db_);
  if (r.state == Open::Damaged) {
    db_.reset();
    const fs::path aside = asideName(file_);
    fs::rename(file_, aside, ec);
    if (ec) {
      EngineLog::error("save file " + inQuotes(file_.string()) + " is damaged (" + r.reason +
                       ") and cannot be moved aside (" + ec.message() +
                       "): it is left as it is, and progress is kept in memory for this run");
      return false;
    }
    // A journal belongs to the file it was written for.
    for (const char* side : {"-journal", "-wal", "-shm"}) {
      const fs::path extra = file_.string() + side;
      if (fs::exists(extra, ec)) fs::rename(extra, aside.string() + side, ec);
    }
    EngineLog::error("save file " + inQuotes(file_.string()) + " is damaged (" + r.reason +
                     "): kept as " + inQuotes(aside.string()) + "; a new save file replaces it");
    r = openDb(file_.string(), db_);
  }
  if (r.state != Open::Ok) {
    db_.reset();
    EngineLog::error("save file " + inQuotes(file_.string()) + " cannot be used (" + r.reason +
                     "): progress is kept in memory for this run");
    return false;
  }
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

void SaveFile::replaceDamaged(const std::string& reason) {
  db_.reset();
  if (file_.empty()) {
    EngineLog::error("save store in memory failed (" + reason + "); starting it again empty");
    openMemory();
    return;
  }
  EngineLog::error("save file " + inQuotes(file_.string()) + " failed while in use (" + reason +
                   ")");
  if (!openFile()) openMemory();
}

template <class Bind, class OnRow>
bool SaveFile::run(sqlite3_stmt* Db::*which, std::string_view what, std::string_view key,
                   Bind&& bind, OnRow&& onRow) {
  for (int attempt = 0; attempt < 2 && db_; ++attempt) {
    sqlite3_stmt* s = db_.get()->*which;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (!bindText(s, 1, key) || !bind(s)) {
      EngineLog::error("save file " + inQuotes(describe(file_)) + ": cannot " + std::string(what) +
                       " " + inQuotes(key) + ": too large");
      return false;
    }
    const int rc = sqlite3_step(s);
    const bool ran = rc == SQLITE_ROW || rc == SQLITE_DONE;
    if (rc == SQLITE_ROW) onRow(s);
    const std::string why = ran ? std::string() : db_->error();
    sqlite3_reset(s);
    if (ran) return true;
    if (attempt == 0 && isDamage(rc)) {
      replaceDamaged(why);
      continue;
    }
    EngineLog::error("save file " + inQuotes(describe(file_)) + ": cannot " + std::string(what) +
                     " " + inQuotes(key) + ": " + why);
    return false;
  }
  return false;
}

namespace {
std::string columnBytes(sqlite3_stmt* s, int col) {
  const void* p = sqlite3_column_type(s, col) == SQLITE_BLOB
                      ? sqlite3_column_blob(s, col)
                      : static_cast<const void*>(sqlite3_column_text(s, col));
  const int n = sqlite3_column_bytes(s, col);
  return p && n > 0 ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n))
                    : std::string();
}
}  // namespace

std::optional<SaveFile::Cell> SaveFile::read(std::string_view key, Kind kind) {
  std::optional<Cell> cell;
  run(
      &Db::get, "read", key, [](sqlite3_stmt*) { return true; },
      [&](sqlite3_stmt* s) {
        if (sqlite3_column_int64(s, 0) != static_cast<int>(kind)) return;
        cell.emplace();
        cell->type = sqlite3_column_type(s, 1);
        cell->i = sqlite3_column_int64(s, 1);
        cell->d = sqlite3_column_double(s, 1);
        if (cell->type == SQLITE_TEXT || cell->type == SQLITE_BLOB) cell->bytes = columnBytes(s, 1);
      });
  return cell;
}

bool SaveFile::write(std::string_view key, Kind kind, const Cell& cell) {
  auto bind = [&](sqlite3_stmt* s) {
    if (sqlite3_bind_int(s, 2, static_cast<int>(kind)) != SQLITE_OK) return false;
    switch (cell.type) {
      case SQLITE_INTEGER: return sqlite3_bind_int64(s, 3, cell.i) == SQLITE_OK;
      case SQLITE_FLOAT: return sqlite3_bind_double(s, 3, cell.d) == SQLITE_OK;
      case SQLITE_TEXT: return bindText(s, 3, cell.bytes);
      default:
        return cell.bytes.size() <= static_cast<std::size_t>(INT_MAX) &&
               sqlite3_bind_blob(s, 3, cell.bytes.data(), static_cast<int>(cell.bytes.size()),
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    }
  };
  return run(&Db::put, "write", key, bind, [](sqlite3_stmt*) {});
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
  return static_cast<float>(c->d);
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
  return write(key, Kind::Int, c);
}

bool SaveFile::setFloat(std::string_view key, float value) {
  Cell c;
  c.type = SQLITE_FLOAT;
  c.d = value;
  return write(key, Kind::Float, c);
}

bool SaveFile::setText(std::string_view key, std::string_view value) {
  Cell c;
  c.type = SQLITE_TEXT;
  c.bytes = value;
  return write(key, Kind::Text, c);
}

bool SaveFile::setInts(std::string_view key, std::span<const std::int32_t> values) {
  Cell c;
  c.type = SQLITE_BLOB;
  c.bytes.reserve(values.size() * 4);
  for (std::int32_t v : values) putU32(c.bytes, static_cast<std::uint32_t>(v));
  return write(key, Kind::Ints, c);
}

bool SaveFile::setFloats(std::string_view key, std::span<const float> values) {
  Cell c;
  c.type = SQLITE_BLOB;
  c.bytes.reserve(values.size() * 4);
  for (float v : values) putU32(c.bytes, floatBits(v));
  return write(key, Kind::Floats, c);
}

bool SaveFile::setTexts(std::string_view key, std::span<const std::string> values) {
  Cell c;
  c.type = SQLITE_BLOB;
  for (const std::string& v : values) {
    if (v.size() > UINT32_MAX) return false;
    putU32(c.bytes, static_cast<std::uint32_t>(v.size()));
    c.bytes += v;
  }
  return write(key, Kind::Texts, c);
}

std::optional<std::string> SaveFile::getPref(std::string_view key) {
  std::optional<std::string> out;
  run(
      &Db::getPref, "read preference", key, [](sqlite3_stmt*) { return true; },
      [&](sqlite3_stmt* s) { out = columnBytes(s, 0); });
  return out;
}

bool SaveFile::setPref(std::string_view key, std::string_view value) {
  return run(
      &Db::putPref, "write preference", key, [&](sqlite3_stmt* s) { return bindText(s, 2, value); },
      [](sqlite3_stmt*) {});
}

namespace {
std::unique_ptr<SaveFile>& sharedSlot() {
  static std::unique_ptr<SaveFile> slot;
  return slot;
}
fs::path& chosenDir() {
  static fs::path dir;
  return dir;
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

fs::path SaveFile::directory() {
  if (!chosenDir().empty()) return chosenDir();
  if (const char* env = std::getenv("UC_SAVE_DIR"); env && *env) return env;
  // Relative XDG paths are to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
    return fs::path(xdg) / "undercover";
  if (const char* home = std::getenv("HOME"); home && *home)
    return fs::path(home) / ".local/share/undercover";
  return {};
}

}  // namespace uc
