// The save store and global variables. A durable write costs a disk sync; the
// reads and the in-memory variables should cost little and allocate little.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "alloc_count.h"
#include "engine/save_file.h"
#include "store/all.h"
#include "store/qav_log.h"
#include "store/qav_save.h"

namespace uc {
namespace {

using bench::AllocCounter;
namespace fs = std::filesystem;

// A save folder of this process's own, on the ordinary temp disk, removed at exit.
struct SaveDir {
  fs::path dir = fs::temp_directory_path() / ("uc_bench_store_" + std::to_string(getpid()));
  SaveDir() {
    fs::remove_all(dir);
    fs::create_directories(dir);
    SaveFile::setDirectory(dir);
  }
  ~SaveDir() {
    SaveFile::setDirectory({});
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};
void saveDir() { static SaveDir d; }

// A first start: the store opened on an empty folder (closing it is not timed), and
// then its first write, which makes the file.
struct EmptyFolder {
  fs::path dir = fs::temp_directory_path() / ("uc_bench_empty_" + std::to_string(getpid()));
  fs::path file() const { return dir / SaveFile::kFileName; }
  void clear() {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
  }
  ~EmptyFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void firstStart(benchmark::State& state, bool write) {
  EmptyFolder empty;
  for (auto _ : state) {
    state.PauseTiming();
    empty.clear();
    state.ResumeTiming();
    auto s = std::make_unique<SaveFile>(empty.file());
    benchmark::DoNotOptimize(write ? s->setInt("lv", 1) : s->getInt("lv").has_value());
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
}

void BM_SaveOpenOnAnEmptyFolder(benchmark::State& state) { firstStart(state, false); }
BENCHMARK(BM_SaveOpenOnAnEmptyFolder)->Unit(benchmark::kMicrosecond);

void BM_SaveOpenAndFirstWriteOnAnEmptyFolder(benchmark::State& state) { firstStart(state, true); }
BENCHMARK(BM_SaveOpenAndFirstWriteOnAnEmptyFolder)->Unit(benchmark::kMicrosecond);

void BM_SaveIntDurable(benchmark::State& state) {
  saveDir();
  int v = 0;
  AllocCounter count(state);
  for (auto _ : state) benchmark::DoNotOptimize(QavSave::iset("lv", ++v));
}
BENCHMARK(BM_SaveIntDurable)->Unit(benchmark::kMicrosecond);

void BM_SaveIntRead(benchmark::State& state) {
  saveDir();
  QavSave::iset("lv", 5);
  AllocCounter count(state);
  for (auto _ : state) benchmark::DoNotOptimize(QavSave::iget("lv", 1));
}
BENCHMARK(BM_SaveIntRead);

// The same group write done three ways, interleaved in one run so that the disk's
// mood is shared: through the store (dsets: four arrays, one transaction, checksums),
// through plain SQLite in WAL mode with synchronous=FULL (the same rows, one
// transaction, no store around it), and the floor of a durable write (the same bytes
// written at the start of a file, then fdatasync).
struct PlainSqlite {
  sqlite3* db = nullptr;
  sqlite3_stmt* put = nullptr;
  explicit PlainSqlite(const fs::path& file) {
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                 "CREATE TABLE IF NOT EXISTS v(key TEXT PRIMARY KEY NOT NULL, kind INTEGER, "
                 "value, sum INTEGER) WITHOUT ROWID",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO v VALUES(?1, ?2, ?3, 0) ON CONFLICT(key) DO UPDATE SET "
                       "kind = excluded.kind, value = excluded.value",
                       -1, &put, nullptr);
  }
  ~PlainSqlite() {
    sqlite3_finalize(put);
    sqlite3_close(db);
  }
  void write(const std::vector<std::pair<std::string, std::string>>& rows) {
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const auto& [key, bytes] : rows) {
      sqlite3_reset(put);
      sqlite3_bind_text(put, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      sqlite3_bind_int(put, 2, 4);
      sqlite3_bind_blob(put, 3, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
      sqlite3_step(put);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
};

struct GroupBench {
  DataArr group;
  int round = 0;
  GroupBench() {
    QavSave::setDatasSave("bench", {"hp", "lv"}, {"atk"}, {"name"});
    for (int i = 0; i < 16; ++i) group.push_back(std::make_shared<Data>());
  }
  // New values every round, so every write changes the file.
  void next() {
    ++round;
    for (int i = 0; i < 16; ++i) {
      Data& d = *group[static_cast<std::size_t>(i)];
      d._int("hp", i + round);
      d._int("lv", round);
      d._float("atk", 0.5f * static_cast<float>(i + round));
      d._string("name", "兵" + std::to_string(i + round));
    }
  }
  // The rows dsets writes, as bytes of the same size.
  std::vector<std::pair<std::string, std::string>> rows() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const char* v : {"hp", "lv", "atk", "name"}) {
      std::string bytes;
      for (const auto& d : group) {
        const std::string one =
            std::string(v) == "name" ? d->_string(v) : std::to_string(d->_int(v));
        const auto n = static_cast<std::uint32_t>(one.size());
        bytes.append(reinterpret_cast<const char*>(&n), 4);
        bytes += one;
      }
      out.emplace_back(std::string("bench/") + v, bytes);
    }
    return out;
  }
};

double secondsOf(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_SaveGroupOf16(benchmark::State& state) {
  saveDir();
  GroupBench g;
  const fs::path plainFile = SaveFile::directory() / "plain.sqlite3";
  PlainSqlite plain(plainFile);
  const int floorFd = ::open((SaveFile::directory() / "floor.bin").c_str(), O_RDWR | O_CREAT, 0644);
  double ours = 0, peer = 0, floor = 0;
  for (auto _ : state) {
    g.next();
    const auto rows = g.rows();
    const double t = secondsOf([&] { QavSave::dsets("bench", g.group); });
    state.SetIterationTime(t);
    ours += t;
    peer += secondsOf([&] { plain.write(rows); });
    floor += secondsOf([&] {
      std::string all;
      for (const auto& r : rows) all += r.second;
      benchmark::DoNotOptimize(::pwrite(floorFd, all.data(), all.size(), 0));
      ::fdatasync(floorFd);
    });
  }
  ::close(floorFd);
  state.counters["vs_plain_sqlite"] = peer > 0 ? ours / peer : 0;
  state.counters["vs_floor"] = floor > 0 ? ours / floor : 0;
  state.counters["plain_us"] = 1e6 * peer / static_cast<double>(state.iterations());
  state.counters["floor_us"] = 1e6 * floor / static_cast<double>(state.iterations());
  if (!SaveFile::shared().canSave()) state.SkipWithError("the store could not save");
}
BENCHMARK(BM_SaveGroupOf16)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(3);

void BM_GlobalIntSetWithWatchers(benchmark::State& state) {
  int seen = 0;
  _all::_int("bench", 0);
  _all::_int("bench", Fun_int([&](int v) { seen += v; }));
  for (int i = 0; i < 4; ++i) _all::_int_addFun("bench", [&](int v) { seen ^= v; });
  int v = 0;
  AllocCounter count(state);
  for (auto _ : state) benchmark::DoNotOptimize(_all::_int("bench", ++v));
  benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_GlobalIntSetWithWatchers);

void BM_LogLine(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(Log::getColorStr("Board touchOn", {3, "a", 2.5f}));
  }
}
BENCHMARK(BM_LogLine);

}  // namespace
}  // namespace uc

BENCHMARK_MAIN();
