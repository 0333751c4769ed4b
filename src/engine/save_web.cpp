// The web back end of the save file: no SQLite. Each value is a record in the
// browser's storage (web/glue.js): a group of writes goes into a journal in
// localStorage, synchronously, before the setter returns, and into IndexedDB in one
// transaction; at start IndexedDB's records are read with the journal's over them. A
// record carries its checksum as the native rows do; one that fails it reads as absent.
// One tab owns the saves (the page's Web Lock). The earlier site's save (an SQLite file
// on IndexedDB) is read once, without SQLite, and carried over.
//   id: 0 and the key (a typed value), 1 and the key (a preference), 2 (carried over)
//   record: kind, cell type, the value (an int or a float's bits as 8 little-endian
//   bytes, a text's or blob's bytes, nothing for a null), then the 8-byte sum.
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "engine/log.h"
#include "engine/save_cell.h"
#include "engine/save_page.h"
#include "engine/save_pages.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace fs = std::filesystem;

namespace uc {

using namespace save_detail;

struct SaveFile::Db {
  struct Kept {
    int kind = 0;
    Cell cell;
    std::int64_t sum = 0;
  };
  std::map<HeldKey, Kept, std::less<>> kept;
  // The earlier site's values are in `pending_`; the mark that they were carried over
  // goes with them.
  bool carrying = false;
  // Values live in memory only.
  bool memory = false;
};

namespace {

constexpr char kCarried = 2;

void put64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
std::uint64_t get64(const char* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i)
    v |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}
void putFrame(std::string& out, std::string_view bytes) {
  const auto n = static_cast<std::uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(n >> (8 * i)));
  out += bytes;
}
// The next frame at `at`; false at the end or at a frame that runs past it.
bool nextFrame(std::string_view in, std::size_t& at, std::string_view& out) {
  if (in.size() - at < 4) return false;
  std::uint32_t n = 0;
  for (int i = 0; i < 4; ++i)
    n |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  at += 4;
  if (in.size() - at < n) return false;
  out = in.substr(at, n);
  at += n;
  return true;
}

std::string recordOf(int kind, std::string_view key, const SaveFile::Cell& c) {
  std::string r;
  r.push_back(static_cast<char>(kind));
  r.push_back(static_cast<char>(c.type));
  if (c.type == kInteger) put64(r, static_cast<std::uint64_t>(c.i));
  if (c.type == kFloat) {
    std::uint64_t bits;
    std::memcpy(&bits, &c.d, sizeof bits);
    put64(r, bits);
  }
  if (c.type == kText || c.type == kBlob) r += c.bytes;
  put64(r, static_cast<std::uint64_t>(checksum(kind, key, c)));
  return r;
}

// A record read back; nothing when its bytes cannot be one.
std::optional<SaveFile::Db::Kept> parseRecord(std::string_view r) {
  if (r.size() < 10) return std::nullopt;
  SaveFile::Db::Kept k;
  k.kind = static_cast<unsigned char>(r[0]);
  k.cell.type = static_cast<unsigned char>(r[1]);
  const std::string_view value = r.substr(2, r.size() - 10);
  k.sum = static_cast<std::int64_t>(get64(r.data() + r.size() - 8));
  switch (k.cell.type) {
    case kInteger:
    case kFloat:
      if (value.size() != 8) return std::nullopt;
      if (k.cell.type == kInteger) {
        k.cell.i = static_cast<std::int64_t>(get64(value.data()));
      } else {
        const std::uint64_t bits = get64(value.data());
        std::memcpy(&k.cell.d, &bits, sizeof bits);
      }
      break;
    case kText:
    case kBlob: k.cell.bytes.assign(value); break;
    case kNull:
      if (!value.empty()) return std::nullopt;
      break;
    default: return std::nullopt;
  }
  return k;
}

std::string idOf(bool pref, std::string_view key) {
  std::string id(1, pref ? 1 : 0);
  id += key;
  return id;
}

void tellCannotSave(const std::string& line) {
  EngineLog::error(line);
  if (cannotSaveListener()) cannotSaveListener()(line);
}

}  // namespace

SaveFile::SaveFile(fs::path file) : file_(std::move(file)), db_(std::make_unique<Db>()) {
  const std::string all = save_page::load();
  std::size_t at = 0;
  std::string_view id, record;
  int bad = 0;
  while (nextFrame(all, at, id) && nextFrame(all, at, record)) {
    if (id.empty() || id[0] == kCarried) continue;
    auto k = parseRecord(record);
    if (!k || id[0] > 1 || (id[0] == 1) != (k->kind == 0)) {
      ++bad;
      continue;
    }
    db_->kept[HeldKey{id[0] == 1, std::string(id.substr(1))}] = std::move(*k);
  }
  if (bad > 0)
    EngineLog::warn("save store: " + std::to_string(bad) + " records do not read and are left out");
  std::string oldDb, oldWal;
  if (!save_page::oldFiles(oldDb, oldWal)) return;
  // The earlier site's values go under what this store holds already.
  int carried = 0;
  for (PageRow& row : readSavePages(oldDb, oldWal)) {
    HeldKey key{row.kind == 0, std::move(row.key)};
    if (db_->kept.count(key)) continue;
    pending_[std::move(key)] = Held{row.kind, std::make_shared<const Cell>(std::move(row.cell))};
    ++carried;
  }
  db_->carrying = true;
  if (flush())
    EngineLog::info("save store: " + std::to_string(carried) +
                    " values of the earlier save file are carried over");
}

SaveFile::SaveFile() : db_(std::make_unique<Db>()) { db_->memory = true; }

SaveFile::~SaveFile() {
  if (!pending_.empty()) {
    groupDepth_ = 0;
    if (!flush())
      EngineLog::error("save store: " + std::to_string(pending_.size()) +
                       " values could not be written before closing and are lost");
  }
}

bool SaveFile::ownedElsewhere(const fs::path&) { return false; }

void SaveFile::useVfs(std::string) {}

void SaveFile::cannotSave(const std::string& why) {
  failing_ = true;
  if (told_) return;
  told_ = true;
  tellCannotSave("save store: cannot write (" + why +
                 "): progress is kept for this run and written again at the next save");
}

bool SaveFile::flush() {
  if (groupDepth_ > 0 || (pending_.empty() && !db_->carrying)) return true;
  if (!db_->memory) {
    std::string frames;
    for (const auto& [key, held] : pending_) {
      putFrame(frames, idOf(key.first, key.second));
      putFrame(frames, recordOf(held.kind, key.second, *held.cell));
    }
    if (db_->carrying) {
      putFrame(frames, std::string(1, kCarried));
      putFrame(frames, "");
    }
    if (!save_page::commit(frames)) {
      cannotSave("the browser's storage keeps nothing");
      return false;
    }
  }
  for (auto& [key, held] : pending_)
    db_->kept[key] = Db::Kept{held.kind, *held.cell, checksum(held.kind, key.second, *held.cell)};
  pending_.clear();
  db_->carrying = false;
  if (failing_) EngineLog::info("save store: progress is saved again");
  failing_ = told_ = false;
  return true;
}

std::optional<SaveFile::Cell> SaveFile::read(std::string_view key, Kind kind) {
  const HeldKey k{false, std::string(key)};
  if (auto it = pending_.find(k); it != pending_.end()) {
    if (it->second.kind != static_cast<int>(kind)) return std::nullopt;
    return *it->second.cell;
  }
  auto it = db_->kept.find(k);
  if (it == db_->kept.end() || it->second.kind != static_cast<int>(kind)) return std::nullopt;
  if (it->second.sum != checksum(it->second.kind, key, it->second.cell)) {
    EngineLog::warn("save store: the value of " + quoteText(key) +
                    " fails its checksum and reads as absent");
    return std::nullopt;
  }
  return it->second.cell;
}

std::optional<std::string> SaveFile::getPref(std::string_view key) {
  const HeldKey k{true, std::string(key)};
  if (auto it = pending_.find(k); it != pending_.end()) return it->second.cell->bytes;
  auto it = db_->kept.find(k);
  if (it == db_->kept.end()) return std::nullopt;
  if (it->second.sum != checksum(0, key, it->second.cell)) {
    EngineLog::warn("save store: the preference " + quoteText(key) +
                    " fails its checksum and reads as absent");
    return std::nullopt;
  }
  return it->second.cell.bytes;
}

#ifdef __EMSCRIPTEN__
namespace {
// The glue's records pass through a buffer it keeps between the two calls.
EM_JS(int, uc_store_size, (int which), { return Module.ucStore ? Module.ucStore.size(which) : 0; });
EM_JS(void, uc_store_take, (char* out), { Module.ucStore.take(HEAPU8, out); });
EM_JS(int, uc_store_commit, (const char* frames, int n),
      { return Module.ucStore ? Module.ucStore.commit(HEAPU8.slice(frames, frames + n)) : 0; });
std::string take(int which) {
  std::string out(static_cast<std::size_t>(std::max(0, uc_store_size(which))), '\0');
  if (!out.empty()) uc_store_take(out.data());
  return out;
}
}  // namespace

std::string save_page::load() { return take(0); }

bool save_page::oldFiles(std::string& db, std::string& wal) {
  if (uc_store_size(3) == 0) return false;
  db = take(1);
  wal = take(2);
  return true;
}

bool save_page::commit(std::string_view frames) {
  return frames.size() <= 0x7fffffff &&
         uc_store_commit(frames.data(), static_cast<int>(frames.size())) != 0;
}
#endif

}  // namespace uc
