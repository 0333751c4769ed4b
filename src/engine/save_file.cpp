// Layout: one table of typed values and one of preferences.
//   save_value(key TEXT PRIMARY KEY, kind INTEGER, value, sum INTEGER)  kind is SaveFile::Kind
//   save_pref(key TEXT PRIMARY KEY, value TEXT, sum INTEGER)
// Ints are INTEGER, floats REAL (NaN reads back from the NULL SQLite makes of it),
// texts TEXT. Arrays are BLOBs: ints and floats as 4 little-endian bytes each (a
// float by its bit pattern), texts as a 4-byte little-endian length and the bytes.
// `sum` is a 64-bit FNV-1a over kind, key and value; files of the earlier layout
// (user_version 0, no sum) get their sums when first opened.

#include "engine/save_file_parts.h"
#include "engine/save_folder.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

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

}  // namespace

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

namespace {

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
std::string& saveApp() {
  static std::string app;
  return app;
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

fs::path defaultSaveFolder(std::string_view app) {
  // Relative XDG paths are to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
    return fs::path(xdg) / app;
  if (const char* home = std::getenv("HOME"); home && *home)
    return fs::path(home) / ".local/share" / app;
  return {};
}

void setSaveApp(std::string app) { saveApp() = std::move(app); }

fs::path SaveFile::directory() {
  if (!chosenDir().empty()) return chosenDir();
  if (const char* env = std::getenv("UC_SAVE_DIR"); env && *env) return env;
  return defaultSaveFolder(saveApp().empty() ? std::string_view(kDefaultSaveApp) : saveApp());
}

}  // namespace uc
