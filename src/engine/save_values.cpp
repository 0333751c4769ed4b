// The values, whichever back end keeps them: typed values and preferences as cells
// with their checksums, the shared file and where its folder is.
// Cells: ints are integers, floats doubles (NaN a null), texts texts; arrays are blobs:
// ints and floats as 4 little-endian bytes each (a float by its bit pattern), texts as
// a 4-byte little-endian length and the bytes. The checksum is a 64-bit FNV-1a over
// kind, key and value.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "engine/log.h"
#include "engine/save_cell.h"
#include "engine/save_folder.h"

namespace fs = std::filesystem;

namespace uc {

namespace save_detail {

// Never destroyed, as they are used while the shared file closes at exit.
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
    case kInteger: f.add64(static_cast<std::uint64_t>(c.i)); break;
    case kFloat: {
      std::uint64_t bits;
      std::memcpy(&bits, &c.d, sizeof bits);
      f.add64(bits);
      break;
    }
    case kText:
    case kBlob:
      f.add64(c.bytes.size());
      f.add(c.bytes.data(), c.bytes.size());
      break;
    default: break;
  }
  // Two's complement: the same bits as a signed column value.
  return static_cast<std::int64_t>(f.h);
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

namespace {

void damagedValue(const fs::path& file, std::string_view key) {
  EngineLog::warn("save file " + quoteText(file.empty() ? "(memory)" : file.string()) +
                  ": the value of " + quoteText(key) + " is damaged and reads as absent");
}

}  // namespace

std::optional<std::int32_t> SaveFile::getInt(std::string_view key) {
  auto c = read(key, Kind::Int);
  if (!c) return std::nullopt;
  if (c->type != kInteger || c->i < INT32_MIN || c->i > INT32_MAX) {
    damagedValue(file_, key);
    return std::nullopt;
  }
  return static_cast<std::int32_t>(c->i);
}

std::optional<float> SaveFile::getFloat(std::string_view key) {
  auto c = read(key, Kind::Float);
  if (!c) return std::nullopt;
  if (c->type == kNull) return std::nanf("");
  if (c->type != kFloat && c->type != kInteger) {
    damagedValue(file_, key);
    return std::nullopt;
  }
  return static_cast<float>(c->type == kInteger ? static_cast<double>(c->i) : c->d);
}

std::optional<std::string> SaveFile::getText(std::string_view key) {
  auto c = read(key, Kind::Text);
  if (!c) return std::nullopt;
  if (c->type != kText && c->type != kBlob) {
    damagedValue(file_, key);
    return std::nullopt;
  }
  return std::move(c->bytes);
}

std::optional<std::vector<std::int32_t>> SaveFile::getInts(std::string_view key) {
  auto c = read(key, Kind::Ints);
  if (!c) return std::nullopt;
  if ((c->type != kBlob && c->type != kNull) || c->bytes.size() % 4 != 0) {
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
  if ((c->type != kBlob && c->type != kNull) || c->bytes.size() % 4 != 0) {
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
  bool ok = c->type == kBlob || c->type == kNull;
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
  c.type = kInteger;
  c.i = value;
  return write(false, key, static_cast<int>(Kind::Int), std::move(c));
}

bool SaveFile::setFloat(std::string_view key, float value) {
  Cell c;
  // NaN is stored as NULL by SQLite; the cell says so from the start, so the sum
  // written matches the value read back.
  c.type = std::isnan(value) ? kNull : kFloat;
  c.d = std::isnan(value) ? 0 : value;
  return write(false, key, static_cast<int>(Kind::Float), std::move(c));
}

bool SaveFile::setText(std::string_view key, std::string_view value) {
  Cell c;
  c.type = kText;
  c.bytes = value;
  return write(false, key, static_cast<int>(Kind::Text), std::move(c));
}

bool SaveFile::setInts(std::string_view key, std::span<const std::int32_t> values) {
  Cell c;
  c.type = kBlob;
  c.bytes.reserve(values.size() * 4);
  for (std::int32_t v : values) putU32(c.bytes, static_cast<std::uint32_t>(v));
  return write(false, key, static_cast<int>(Kind::Ints), std::move(c));
}

bool SaveFile::setFloats(std::string_view key, std::span<const float> values) {
  Cell c;
  c.type = kBlob;
  c.bytes.reserve(values.size() * 4);
  for (float v : values) putU32(c.bytes, floatBits(v));
  return write(false, key, static_cast<int>(Kind::Floats), std::move(c));
}

bool SaveFile::setTexts(std::string_view key, std::span<const std::string> values) {
  Cell c;
  c.type = kBlob;
  for (const std::string& v : values) {
    if (v.size() > UINT32_MAX) return false;
    putU32(c.bytes, static_cast<std::uint32_t>(v.size()));
    c.bytes += v;
  }
  return write(false, key, static_cast<int>(Kind::Texts), std::move(c));
}

bool SaveFile::setPref(std::string_view key, std::string_view value) {
  Cell c;
  c.type = kText;
  c.bytes = value;
  return write(true, key, 0, std::move(c));
}

void SaveFile::onCannotSave(std::function<void(const std::string&)> fn) {
  cannotSaveListener() = std::move(fn);
}

void SaveFile::onRepairStep(std::function<void(const char*)> fn) {
  repairStepListener() = std::move(fn);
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

void SaveFile::setAppName(std::string app) {
  const std::string_view now = saveApp().empty() ? std::string_view(kDefaultSaveApp) : saveApp();
  if (app == now) return;
  setSaveApp(std::move(app));
  sharedSlot().reset();
}

fs::path SaveFile::directory() {
  if (!chosenDir().empty()) return chosenDir();
  if (const char* env = std::getenv("UC_SAVE_DIR"); env && *env) return env;
  return defaultSaveFolder(saveApp().empty() ? std::string_view(kDefaultSaveApp) : saveApp());
}

}  // namespace uc
