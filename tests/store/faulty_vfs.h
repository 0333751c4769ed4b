// An SQLite VFS over the default one that fails a chosen write, sync or open, as a
// full or failing disk would, can make every file read-only, and can give the save
// folder a small disk. Files opened with SaveFile::useVfs(FaultyVfs::kName) go through it.
// It can also stop the process dead (SIGKILL) at the N-th operation that changes a file,
// counting with it the steps a caller reports (step()).
#pragma once

#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>

namespace uc::test {

struct FaultyVfs {
  static constexpr const char* kName = "uc_faulty";
  enum Op { Write, Sync, Open, OpCount };
  enum Error { NoSpace, IoError };

  struct State {
    int count[OpCount] = {};
    int failAt[OpCount] = {};  // 1-based; 0: never
    bool failFromThenOn = false;
    Error error = IoError;
    bool readOnly = false;
    int failures = 0;
    // Bytes the folder of a file may hold, counted as a file system counts them (whole
    // 4 KB blocks of every file there, the WAL index too); a write that would grow the
    // folder past them fails as on a full disk. 0: no limit.
    std::int64_t quota = 0;
    int killAt = 0;  // 1-based; 0: never
    int steps = 0;   // opens, writes, truncations, syncs and reported steps so far
  };
  static State& state() {
    static State s;
    return s;
  }
  // From now on, the n-th operation of that kind fails (and every later one, when
  // `sticky`: a disk that stays full).
  static void failAt(Op op, int n, Error e, bool sticky = false) {
    State& s = state();
    s = State{};
    s.failAt[op] = n;
    s.error = e;
    s.failFromThenOn = sticky;
  }
  static void reset() { state() = State{}; }
  // One more operation that changes a file; the process is killed before the chosen one.
  static void step() {
    if (++state().steps == state().killAt) raise(SIGKILL);
  }

  static constexpr std::int64_t kBlock = 4096;
  static std::int64_t blocks(std::int64_t bytes) { return (bytes + kBlock - 1) / kBlock * kBlock; }
  // What the files in `dir` take of a disk.
  static std::int64_t used(const std::filesystem::path& dir) {
    std::int64_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
      if (e.is_regular_file(ec)) n += blocks(static_cast<std::int64_t>(e.file_size(ec)));
    return n;
  }

  static void install() {
    static bool done = [] {
      static sqlite3_vfs vfs = *sqlite3_vfs_find(nullptr);
      base() = sqlite3_vfs_find(nullptr);
      vfs.zName = kName;
      vfs.szOsFile = static_cast<int>(sizeof(File)) + base()->szOsFile;
      vfs.xOpen = open;
      vfs.xDelete = [](sqlite3_vfs*, const char* name, int syncDir) {
        step();
        return base()->xDelete(base(), name, syncDir);
      };
      sqlite3_vfs_register(&vfs, 0);
      return true;
    }();
    (void)done;
  }

 private:
  struct File {
    sqlite3_file file;
    sqlite3_file* real;
    const char* name;  // SQLite keeps it until the file is closed; null for a temporary
  };
  // Whether a write of `n` bytes at `at` fits the folder's quota.
  static bool fits(sqlite3_file* x, sqlite3_int64 at, int n) {
    const File* f = reinterpret_cast<File*>(x);
    if (state().quota <= 0 || !f->name) return true;
    sqlite3_int64 size = 0;
    if (f->real->pMethods->xFileSize(f->real, &size) != SQLITE_OK) return true;
    const std::int64_t grows = blocks(std::max<std::int64_t>(size, at + n)) - blocks(size);
    return grows == 0 ||
           used(std::filesystem::path(f->name).parent_path()) + grows <= state().quota;
  }
  static sqlite3_vfs*& base() {
    static sqlite3_vfs* b = nullptr;
    return b;
  }
  static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
  // Whether this operation fails.
  static bool hit(Op op) {
    step();
    State& s = state();
    ++s.count[op];
    const bool fail = s.failAt[op] > 0 && (s.count[op] == s.failAt[op] ||
                                           (s.failFromThenOn && s.count[op] > s.failAt[op]));
    s.failures += fail;
    return fail;
  }
  static int code(Op op) {
    if (state().error == NoSpace) return SQLITE_FULL;
    return op == Sync ? SQLITE_IOERR_FSYNC : op == Write ? SQLITE_IOERR_WRITE : SQLITE_CANTOPEN;
  }

  static int open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    File* w = reinterpret_cast<File*>(f);
    w->real = reinterpret_cast<sqlite3_file*>(w + 1);
    w->name = name;
    w->file.pMethods = nullptr;
    if (hit(Open)) return code(Open);
    if (state().readOnly) {
      // The database reads; no journal, WAL or new file can be made beside it.
      if (!(flags & SQLITE_OPEN_MAIN_DB)) return SQLITE_CANTOPEN;
      flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    }
    const int rc = base()->xOpen(base(), name, w->real, flags, outFlags);
    if (rc != SQLITE_OK) return rc;
    static const sqlite3_io_methods methods = {
        3,
        [](sqlite3_file* x) {
          sqlite3_file* r = real(x);
          return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
        },
        [](sqlite3_file* x, void* p, int n, sqlite3_int64 o) {
          return real(x)->pMethods->xRead(real(x), p, n, o);
        },
        [](sqlite3_file* x, const void* p, int n, sqlite3_int64 o) {
          if (hit(Write)) return code(Write);
          if (!fits(x, o, n)) return SQLITE_FULL;
          return real(x)->pMethods->xWrite(real(x), p, n, o);
        },
        [](sqlite3_file* x, sqlite3_int64 n) {
          step();
          return real(x)->pMethods->xTruncate(real(x), n);
        },
        [](sqlite3_file* x, int fl) {
          if (hit(Sync)) return code(Sync);
          return real(x)->pMethods->xSync(real(x), fl);
        },
        [](sqlite3_file* x, sqlite3_int64* n) { return real(x)->pMethods->xFileSize(real(x), n); },
        [](sqlite3_file* x, int l) { return real(x)->pMethods->xLock(real(x), l); },
        [](sqlite3_file* x, int l) { return real(x)->pMethods->xUnlock(real(x), l); },
        [](sqlite3_file* x, int* r) { return real(x)->pMethods->xCheckReservedLock(real(x), r); },
        [](sqlite3_file* x, int op, void* a) {
          return real(x)->pMethods->xFileControl(real(x), op, a);
        },
        [](sqlite3_file* x) { return real(x)->pMethods->xSectorSize(real(x)); },
        [](sqlite3_file* x) { return real(x)->pMethods->xDeviceCharacteristics(real(x)); },
        [](sqlite3_file* x, int pg, int sz, int ext, void volatile** p) {
          return real(x)->pMethods->xShmMap(real(x), pg, sz, ext, p);
        },
        [](sqlite3_file* x, int o, int n, int fl) {
          return real(x)->pMethods->xShmLock(real(x), o, n, fl);
        },
        [](sqlite3_file* x) { real(x)->pMethods->xShmBarrier(real(x)); },
        [](sqlite3_file* x, int d) { return real(x)->pMethods->xShmUnmap(real(x), d); },
        [](sqlite3_file* x, sqlite3_int64 o, int n, void** p) {
          return real(x)->pMethods->xFetch(real(x), o, n, p);
        },
        [](sqlite3_file* x, sqlite3_int64 o, void* p) {
          return real(x)->pMethods->xUnfetch(real(x), o, p);
        },
    };
    w->file.pMethods = &methods;
    return SQLITE_OK;
  }
};

}  // namespace uc::test
