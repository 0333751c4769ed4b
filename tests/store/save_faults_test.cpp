// The save file under a failing disk and a hostile world: writes the disk refuses,
// faults injected at every write, sync and open of a save sequence, SIGKILLs at
// random moments, bits flipped in the file, damaged pages, files of the earlier
// layout, a read-only file and a second process on the same folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>

#include "engine/log.h"
#include "store/faulty_vfs.h"
#include "store/qav_save.h"
#include "store/support.h"

namespace uc {
namespace {

namespace fs = std::filesystem;
using test::FaultyVfs;

// UC_SQLITE_LOG=1 shows SQLite's own log, for a fault that needs explaining.
const bool kSqliteLog = [] {
  if (std::getenv("UC_SQLITE_LOG"))
    sqlite3_config(
        SQLITE_CONFIG_LOG,
        +[](void*, int rc, const char* m) { std::fprintf(stderr, "sqlite %d: %s\n", rc, m); },
        nullptr);
  return true;
}();

// The long mode of the harness (UC_LONG_TESTS=1) runs more rounds.
bool longMode() {
  const char* v = std::getenv("UC_LONG_TESTS");
  return v && *v && std::string(v) != "0";
}

struct SaveFaults : test::SaveDir {
  void SetUp() override {
    test::SaveDir::SetUp();
    FaultyVfs::install();
    FaultyVfs::reset();
    SaveFile::useVfs(FaultyVfs::kName);
  }
  void TearDown() override {
    SaveFile::setDirectory({});
    SaveFile::useVfs({});
    SaveFile::onCannotSave({});
    FaultyVfs::reset();
    test::SaveDir::TearDown();
  }
};

TEST_F(SaveFaults, AWriteTheDiskRefusesHoldsForTheRunAndIsWrittenLater) {
  int notices = 0;
  SaveFile::onCannotSave([&](const std::string&) { ++notices; });
  std::vector<int> watched;
  QavSave::int_addFun_("lv", [&](int v) { watched.push_back(v); });
  QavSave::iset("lv", 7);
  LogCapture log;
  // The disk fills up: every sync fails from now on.
  FaultyVfs::failAt(FaultyVfs::Sync, 1, FaultyVfs::NoSpace, true);
  EXPECT_EQ(QavSave::iset("lv", 8), 8);
  EXPECT_EQ(QavSave::iget("lv", 1), 8);  // not the 7 on the disk
  EXPECT_EQ(QavSave::iset("lv", 9), 9);
  EXPECT_EQ(QavSave::iget("lv", 1), 9);
  EXPECT_EQ(watched, (std::vector<int>{7, 8, 9}));
  EXPECT_TRUE(SaveFile::shared().unsaved());
  EXPECT_EQ(log.count(LogLevel::Error), 1u);
  EXPECT_TRUE(log.contains(LogLevel::Error, "cannot write"));
  EXPECT_EQ(notices, 1);
  // Space again: the next write takes the held value with it.
  FaultyVfs::reset();
  QavSave::sset("name", "甲");
  EXPECT_FALSE(SaveFile::shared().unsaved());
  SaveFile::setDirectory(dir);
  EXPECT_EQ(QavSave::iget("lv", 1), 9);
  EXPECT_EQ(QavSave::sget("name", ""), "甲");
}

TEST_F(SaveFaults, HeldValuesAreWrittenWhenTheFileCloses) {
  QavSave::iset("lv", 3);
  // A one-off fault is tried again at once: this disk fails until the close.
  FaultyVfs::failAt(FaultyVfs::Write, 1, FaultyVfs::IoError, true);
  EXPECT_FALSE(SaveFile::shared().setInt("lv", 4));
  EXPECT_EQ(SaveFile::shared().getInt("lv"), 4);
  FaultyVfs::reset();
  SaveFile::setDirectory(dir);  // closes: the disk takes it now
  EXPECT_EQ(SaveFile::shared().getInt("lv"), 4);
}

// A nearly full phone: the save folder on a disk of a few hundred KB, a level saved
// at the end of each of 60 levels. Every level is acknowledged, and the file holds the
// last one after close; on the smallest disks the WAL's space is given back when a
// write is refused.
TEST_F(SaveFaults, ASmallDiskTakesEveryLevelAndTheFileHoldsTheLastOne) {
  for (const int kb : {256, 160, 128}) {
    SCOPED_TRACE(testing::Message() << kb << " KB disk");
    const fs::path f = test::freshDir("small_disk") / SaveFile::kFileName;
    FaultyVfs::reset();
    FaultyVfs::state().quota = kb * 1024;
    int acked = 0;
    std::vector<int> refused;
    LogCapture log;
    {
      SaveFile s(f);
      s.setPref("userIdentifier", "玩家");  // as a first start does
      for (int lv = 2; lv <= 61; ++lv) {
        if (s.setInt("lv", lv))
          acked = lv;
        else
          refused.push_back(lv);
      }
      EXPECT_TRUE(s.canSave());
    }
    EXPECT_LE(FaultyVfs::used(f.parent_path()), kb * 1024);
    FaultyVfs::reset();
    EXPECT_EQ(acked, 61);
    EXPECT_TRUE(refused.empty()) << "first refused: " << refused.front();
    EXPECT_EQ(SaveFile(f).getInt("lv"), acked);
    EXPECT_EQ(log.count(LogLevel::Error), 0u);
  }
}

// A disk filled by something else and freed again, twice in one run: each outage is
// told once when it begins and once when it ends, saving resumes at the first write
// after space returns, and the file holds the last level.
TEST_F(SaveFaults, EveryOutageIsToldWhenItBeginsAndWhenItEnds) {
  int notices = 0;
  SaveFile::onCannotSave([&](const std::string&) { ++notices; });
  LogCapture log;
  int lv = 1;
  {
    SaveFile s(file());
    for (; lv <= 10; ++lv) ASSERT_TRUE(s.setInt("lv", lv));
    for (int outage = 1; outage <= 2; ++outage) {
      FaultyVfs::state().quota = 1;  // no block free
      for (int k = 0; k < 5; ++k, ++lv) {
        EXPECT_FALSE(s.setInt("lv", lv));
        EXPECT_TRUE(s.held("lv"));
        EXPECT_FALSE(s.canSave());
        EXPECT_EQ(s.getInt("lv"), lv);
      }
      EXPECT_EQ(log.count(LogLevel::Error), static_cast<std::size_t>(outage));
      EXPECT_EQ(notices, outage);
      FaultyVfs::state().quota = 0;
      EXPECT_TRUE(s.setInt("lv", lv));
      EXPECT_FALSE(s.held("lv"));
      EXPECT_TRUE(s.canSave());
      ++lv;
    }
  }
  std::size_t begun = 0, ended = 0;
  for (const auto& l : log.lines()) {
    begun += l.level == LogLevel::Error && l.text.find("cannot write") != std::string::npos;
    ended +=
        l.level == LogLevel::Info && l.text.find("progress is saved again") != std::string::npos;
  }
  EXPECT_EQ(begun, 2u);
  EXPECT_EQ(ended, 2u);
  EXPECT_EQ(log.count(LogLevel::Error), 2u);
  EXPECT_EQ(SaveFile(file()).getInt("lv"), lv - 1);
}

TEST_F(SaveFaults, AReadOnlyFileIsToldAtOpenAndStillReads) {
  { SaveFile(file()).setInt("lv", 5); }
  FaultyVfs::state().readOnly = true;
  LogCapture log;
  {
    SaveFile s(file());
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.contains(LogLevel::Error, "cannot be written"));
    EXPECT_EQ(s.getInt("lv"), 5);
    EXPECT_FALSE(s.setInt("lv", 6));
    EXPECT_EQ(s.getInt("lv"), 6);
    EXPECT_EQ(log.count(LogLevel::Error), 1u);  // told once, at open
    // The folder takes writes again: the next write reaches the disk.
    FaultyVfs::state().readOnly = false;
    EXPECT_TRUE(s.setInt("other", 1));
  }
  EXPECT_EQ(SaveFile(file()).getInt("lv"), 6);
}

// A process that stopped dead in the middle of a transaction made with a rollback
// journal: pages of the unfinished transaction are in the file (the level with a
// checksum that no longer fits, longer texts), the journal beside it holds what they were.
void stopMidTransaction(const fs::path& f) {
  {
    SaveFile s(f);
    s.setInt("lv", 4);
    s.beginGroup();
    for (int i = 0; i < 200; ++i) s.setText("k" + std::to_string(i), std::string(100, 'a'));
    s.endGroup();
  }
  const pid_t child = fork();
  if (child == 0) {
    sqlite3* w = nullptr;
    sqlite3_open(f.c_str(), &w);
    // A cache of a few pages spills the changed ones into the file before the commit.
    sqlite3_exec(w,
                 "PRAGMA journal_mode=DELETE; PRAGMA cache_size=2; BEGIN; "
                 "UPDATE save_value SET value = 9 WHERE key = 'lv'; "
                 "UPDATE save_value SET value = printf('%0300d', 7) WHERE key != 'lv';",
                 nullptr, nullptr, nullptr);
    _exit(0);
  }
  waitpid(child, nullptr, 0);
}

TEST_F(SaveFaults, AnUnfinishedWriteInAReadOnlyFolderReadsTheLastCommittedState) {
  stopMidTransaction(file());
  const fs::path journal = file().string() + "-journal";
  ASSERT_TRUE(fs::exists(journal) && fs::file_size(journal) > 0) << "no hot journal";
  const std::string bytes = test::readBytes(file()), journalBytes = test::readBytes(journal);
  FaultyVfs::state().readOnly = true;
  LogCapture log;
  {
    SaveFile s(file());
    EXPECT_EQ(s.getInt("lv"), 4);
    EXPECT_EQ(s.getText("k7"), std::string(100, 'a'));
    EXPECT_FALSE(s.canSave());
    EXPECT_FALSE(s.setInt("lv", 5));
    EXPECT_EQ(s.getInt("lv"), 5);
  }
  EXPECT_EQ(log.count(LogLevel::Warning), 0u) << "no value failed its checksum";
  EXPECT_TRUE(log.contains(LogLevel::Error, "cannot be written"));
  EXPECT_TRUE(log.contains(LogLevel::Error, "progress made in this run cannot be saved"));
  // The folder is left as it was, and once it takes writes SQLite itself rolls back.
  EXPECT_TRUE(test::readBytes(file()) == bytes);
  EXPECT_TRUE(test::readBytes(journal) == journalBytes);
  FaultyVfs::state().readOnly = false;
  EXPECT_EQ(SaveFile(file()).getInt("lv"), 4);
}

// One save sequence of every kind of write; after each step, what a read gives.
struct Expected {
  std::map<std::string, std::int32_t> ints;
  std::map<std::string, std::string> texts;
  std::map<std::string, std::vector<std::int32_t>> arrays;
};

void checkReads(SaveFile& s, const Expected& e) {
  for (const auto& [k, v] : e.ints) EXPECT_EQ(s.getInt(k), v) << k;
  for (const auto& [k, v] : e.texts) EXPECT_EQ(s.getText(k), v) << k;
  for (const auto& [k, v] : e.arrays) EXPECT_EQ(s.getInts(k), v) << k;
}

// Runs the sequence; `acked` gets what the disk confirmed.
void saveSequence(SaveFile& s, Expected& set, Expected& acked) {
  for (int i = 1; i <= 4; ++i) {
    const std::string text = "第" + std::to_string(i) + "关";
    const std::vector<std::int32_t> arr{i, i * 2, i * 3};
    set.ints["lv"] = i;
    if (s.setInt("lv", i)) acked.ints["lv"] = i;
    set.texts["name"] = text;
    if (s.setText("name", text)) acked.texts["name"] = text;
    set.arrays["arr"] = arr;
    if (s.setInts("arr", arr)) acked.arrays["arr"] = arr;
    s.beginGroup();
    s.setInt("g/a", i);
    s.setInt("g/b", i);
    s.setInts("g/c", std::vector<std::int32_t>{i, i});
    set.ints["g/a"] = set.ints["g/b"] = i;
    set.arrays["g/c"] = {i, i};
    if (s.endGroup()) {
      acked.ints["g/a"] = acked.ints["g/b"] = i;
      acked.arrays["g/c"] = {i, i};
    }
    checkReads(s, set);
  }
}

TEST_F(SaveFaults, EveryInjectedFaultOfASaveSequenceIsSurvived) {
  // The counts of a clean run give the range of N.
  FaultyVfs::reset();
  {
    SaveFile s(file());
    Expected set, acked;
    saveSequence(s, set, acked);
  }
  const FaultyVfs::State clean = FaultyVfs::state();
  int survived = 0;
  for (auto op : {FaultyVfs::Write, FaultyVfs::Sync, FaultyVfs::Open}) {
    for (auto err : {FaultyVfs::NoSpace, FaultyVfs::IoError}) {
      for (bool sticky : {false, true}) {
        for (int n = 1; n <= clean.count[op]; ++n) {
          SCOPED_TRACE(testing::Message()
                       << "op " << op << " error " << err << " sticky " << sticky << " at " << n);
          const fs::path sub = test::freshDir("fault");
          const fs::path f = sub / SaveFile::kFileName;
          Expected set, acked;
          LogCapture log;
          FaultyVfs::failAt(op, n, err, sticky);
          {
            SaveFile s(f);
            saveSequence(s, set, acked);
            EXPECT_LE(log.count(LogLevel::Error), 1u);
            for (const auto& l : log.lines()) EXPECT_EQ(l.text.find("damaged"), std::string::npos);
          }
          survived += FaultyVfs::state().failures > 0;
          FaultyVfs::reset();
          // Nothing acknowledged is lost; a one-off fault loses nothing at all.
          SaveFile again(f);
          if (!sticky) {
            checkReads(again, set);
          } else {
            for (const auto& [k, v] : acked.ints) EXPECT_GE(again.getInt(k).value_or(-1), v) << k;
            for (const auto& [k, v] : acked.texts) EXPECT_TRUE(again.getText(k)) << k;
            EXPECT_EQ(again.getInt("g/a"), again.getInt("g/b"));
          }
        }
      }
    }
  }
  std::printf("[figures] injected faults survived: %d\n", survived);
  EXPECT_GT(survived, 50);
}

// The child writes and acknowledges each write on the pipe as "<kind> <i>\n".
[[noreturn]] void writeForever(const fs::path& f, int fd, int from) {
  SaveFile s(f);
  SaveFile::setDirectory(f.parent_path());
  QavSave::setDatasSave("team", {"hp"}, {"atk"}, {"name"});
  for (int i = from;; ++i) {
    bool ok = false;
    switch (i % 4) {
      case 0: ok = s.setInt("lv", i); break;
      case 1: ok = s.setText("name", "玩家" + std::to_string(i)); break;
      case 2:
        ok = s.setInts("arr", std::vector<std::int32_t>(static_cast<std::size_t>(i % 50), i));
        break;
      default: {
        s.beginGroup();
        s.setInt("g/a", i);
        s.setTexts("g/b", std::vector<std::string>{std::to_string(i), "乙"});
        s.setFloats("g/c", std::vector<float>{static_cast<float>(i)});
        ok = s.endGroup();
        // The store's entity group, through the shared file: one transaction too.
        DataArr team;
        for (int k = 0; k < 3; ++k) {
          team.push_back(std::make_shared<Data>());
          team.back()->_int("hp", i);
          team.back()->_float("atk", static_cast<float>(i));
          team.back()->_string("name", "兵" + std::to_string(i));
        }
        QavSave::dsets("team", team);
        ok = ok && SaveFile::shared().canSave();
      }
    }
    if (!ok) _exit(3);
    const std::string ack = std::to_string(i % 4) + " " + std::to_string(i) + "\n";
    if (write(fd, ack.data(), ack.size()) != static_cast<ssize_t>(ack.size())) _exit(4);
  }
}

// The number in a text written by the child; -1 when absent.
int numberIn(const std::optional<std::string>& t) {
  if (!t) return -1;
  return std::atoi(t->c_str() + (t->rfind("玩家", 0) == 0 ? std::strlen("玩家") : 0));
}

TEST_F(SaveFaults, SigkillAtRandomMomentsLosesNoAcknowledgedWrite) {
  SaveFile::useVfs({});
  const int rounds = longMode() ? 1000 : 200;
  std::mt19937 rng(12345);
  int acknowledged = 0, lost = 0, from = 0;
  int last[4] = {-1, -1, -1, -1};
  for (int round = 0; round < rounds; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      close(fds[0]);
      writeForever(file(), fds[1], from);
    }
    close(fds[1]);
    usleep(std::uniform_int_distribution<int>(0, 25000)(rng));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;
    std::string acks;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
      acks.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    for (std::size_t at = 0; at < acks.size();) {
      const std::size_t nl = acks.find('\n', at);
      if (nl == std::string::npos) break;
      const int kind = acks[at] - '0';
      const int i = std::atoi(acks.c_str() + at + 2);
      last[kind] = i;
      from = std::max(from, i + 1);
      ++acknowledged;
      at = nl + 1;
    }
    LogCapture log;
    SaveFile s(file());
    EXPECT_EQ(log.count(LogLevel::Error), 0u) << "round " << round;
    // Each key holds the last acknowledged write or the one in flight after it.
    const int got[4] = {
        s.getInt("lv").value_or(-1), numberIn(s.getText("name")),
        s.getInts("arr") ? (s.getInts("arr")->empty() ? last[2] : s.getInts("arr")->front()) : -1,
        s.getInt("g/a").value_or(-1)};
    for (int k = 0; k < 4; ++k)
      if (got[k] < last[k]) ++lost;
    // A group is all of one write.
    // dsets wrote each of its arrays in one transaction: never two versions.
    if (auto hp = s.getInts("team/hp")) {
      ASSERT_EQ(hp->size(), 3u);
      EXPECT_EQ(s.getFloats("team/atk"), std::vector<float>(3, static_cast<float>((*hp)[0])));
      EXPECT_EQ(s.getTexts("team/name"),
                std::vector<std::string>(3, "兵" + std::to_string((*hp)[0])));
    }
    if (auto a = s.getInt("g/a")) {
      EXPECT_EQ(s.getTexts("g/b"), (std::vector<std::string>{std::to_string(*a), "乙"}));
      EXPECT_EQ(s.getFloats("g/c"), std::vector<float>{static_cast<float>(*a)});
    }
    from = std::max(from, std::max({got[0], got[1], got[2], got[3]}) + 1);
    from += 4 - from % 4;  // keeps the child's first write an int
  }
  std::printf("[figures] kills %d, acknowledged writes %d, acknowledged writes lost %d\n", rounds,
              acknowledged, lost);
  EXPECT_EQ(lost, 0);
  EXPECT_GT(acknowledged, rounds);
}

TEST_F(SaveFaults, ASecondProcessOnTheFolderIsRefusedAndWritesNothing) {
  SaveFile s(file());
  s.setInt("lv", 8);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    LogCapture log;
    SaveFile other(file());
    const bool refused = other.inUseElsewhere() && !other.getInt("lv") && !other.setInt("lv", 1) &&
                         log.contains(LogLevel::Error, "in use by another process");
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(s.getInt("lv"), 8);
}

TEST_F(SaveFaults, AFileSetAsideTakesItsWalAndShmWithIt) {
  SaveFile::useVfs({});
  // Another program's database whose last writes are still in its WAL: a process
  // that stopped dead leaves them there.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(file().c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; CREATE TABLE contacts(name); "
                 "INSERT INTO contacts VALUES('甲')",
                 nullptr, nullptr, nullptr);
    _exit(0);
  }
  waitpid(child, nullptr, 0);
  const fs::path wal = file().string() + "-wal";
  ASSERT_TRUE(fs::exists(wal) && fs::file_size(wal) > 0);
  const std::string mainBytes = test::readBytes(file()), walBytes = test::readBytes(wal);
  LogCapture log;
  {
    SaveFile s(file());
    EXPECT_TRUE(log.contains(LogLevel::Error, "is not a save file of this game"));
    EXPECT_TRUE(s.setInt("lv", 2));
  }
  fs::path aside;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".foreign-") != std::string::npos &&
        !e.path().string().ends_with("-wal") && !e.path().string().ends_with("-shm"))
      aside = e.path();
  ASSERT_FALSE(aside.empty());
  EXPECT_TRUE(fs::exists(aside.string() + "-wal"));
  EXPECT_TRUE(test::readBytes(aside) == mainBytes);
  EXPECT_TRUE(test::readBytes(aside.string() + "-wal") == walBytes);
  // The kept pair still opens as the other program left it.
  sqlite3* db = nullptr;
  sqlite3_open_v2(aside.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM contacts", -1, &st, nullptr);
  EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
  sqlite3_finalize(st);
  sqlite3_close(db);
  EXPECT_EQ(SaveFile(file()).getInt("lv"), 2);
}

TEST_F(SaveFaults, AFlippedBitIsCaughtByTheChecksum) {
  struct Case {
    const char* what;
    std::string marker;  // bytes of the value in the file
  };
  {
    SaveFile s(file());
    s.setText("t", "MARKER-TEXT-0123456789");
    s.setInts("a", std::vector<std::int32_t>{0x41414141, 0x42424242, 0x43434343});
    s.setInt("lv", 0x5a5a5a5);
    s.setInt("keep", 3);
  }
  const Case cases[] = {
      {"text", "MARKER-TEXT-0123456789"},
      {"ints", "AAAABBBBCCCC"},
      {"int", std::string("\x05\xa5\xa5\xa5", 4)},  // big-endian in the record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = test::readBytes(file());
    const std::size_t at = bytes.rfind(c.marker);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 2] = static_cast<char>(bytes[at + 2] ^ 0x04);
    test::writeBytes(file(), bytes);
  }
  LogCapture log;
  SaveFile s(file());
  EXPECT_EQ(log.count(LogLevel::Error), 0u);  // SQLite's check passes
  EXPECT_FALSE(s.getText("t"));
  EXPECT_FALSE(s.getInts("a"));
  EXPECT_FALSE(s.getInt("lv"));
  EXPECT_EQ(s.getInt("keep"), 3);
  EXPECT_EQ(log.count(LogLevel::Warning), 3u);
  EXPECT_TRUE(log.contains(LogLevel::Warning, "fails its checksum"));
}

TEST_F(SaveFaults, ADamagedPageLosesOnlyTheValuesOnIt) {
  {
    SaveFile s(file());
    s.beginGroup();
    for (int i = 0; i < 400; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "key%03d", i);
      s.setText(key, std::string(40, static_cast<char>('a' + i % 26)));
    }
    s.setInt("lv", 8);
    s.endGroup();
  }
  std::string bytes = test::readBytes(file());
  ASSERT_GT(bytes.size(), 8 * 4096u);
  // A page in the middle of the table.
  for (std::size_t i = 4 * 4096; i < 5 * 4096; ++i) bytes[i] = static_cast<char>(i * 13);
  test::writeBytes(file(), bytes);
  LogCapture log;
  SaveFile s(file());
  ASSERT_EQ(log.count(LogLevel::Error), 1u);
  EXPECT_TRUE(log.contains("is damaged"));
  EXPECT_EQ(s.getInt("lv"), 8);  // the player keeps the level
  int readable = 0;
  for (int i = 0; i < 400; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "key%03d", i);
    if (auto t = s.getText(key)) {
      ++readable;
      EXPECT_EQ(*t, std::string(40, static_cast<char>('a' + i % 26)));
    }
  }
  EXPECT_GT(readable, 300);
  EXPECT_TRUE(log.contains("keeping the " + std::to_string(readable + 1) + " values"));
}

// A 12 KB save holding level 7: the schema on page 1, the values on page 2 and the
// preferences on page 3.
constexpr std::size_t kPage = 4096;
std::string levelSevenFile(const fs::path& f) {
  {
    SaveFile s(f);
    s.setInt("lv", 7);
    s.setText("name", "卧底");
    s.setPref("sound", "on");
  }
  return test::readBytes(f);
}

// What a start gives after the file was given `bytes`: the level, and the log.
struct Start {
  std::optional<std::int32_t> lv;
  bool damaged = false, foreign = false;
};
Start startOn(const fs::path& f, const std::string& bytes) {
  fs::remove_all(f.parent_path());
  fs::create_directories(f.parent_path());
  test::writeBytes(f, bytes);
  LogCapture log;
  SaveFile s(f);
  return {s.getInt("lv"), log.contains(LogLevel::Error, "is damaged"),
          log.contains(LogLevel::Error, "not a save file")};
}

// What a repair leaves in the folder that no later start reads.
int leftovers(const fs::path& dir) {
  int n = 0, aside = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.find(".reading") != std::string::npos || name.find(".new") != std::string::npos) ++n;
    if (name.find(".damaged-") != std::string::npos && e.is_regular_file() &&
        fs::file_size(e.path()) == 0)
      ++n;  // an empty -wal or -shm of a file set aside
    aside += name.find(".damaged-") != std::string::npos &&
             name.find('-', name.find(".damaged-") + 9) == name.find(".damaged-") + 17 &&
             name.size() == name.find(".damaged-") + 24;
  }
  return n + (aside > 1 ? aside - 1 : 0);  // one repair keeps one file aside
}

TEST_F(SaveFaults, AKillAtAnyStepOfARepairLosesNoReadableLevel) {
  SaveFile::useVfs({});
  std::string bytes = levelSevenFile(file());
  ASSERT_EQ(bytes.size(), 3 * kPage);
  // The preferences' page is garbage; the level's page is sound.
  for (std::size_t i = 2 * kPage; i < 3 * kPage; ++i) bytes[i] = static_cast<char>(i * 7);
  int steps = 0, lost = 0, left = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "killed at step " << n);
    fs::remove_all(dir);
    fs::create_directories(dir);
    test::writeBytes(file(), bytes);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      // Every SQLite file of the repair goes through the shim, which kills at step n.
      LogCapture quiet;
      sqlite3_vfs_register(sqlite3_vfs_find(FaultyVfs::kName), 1);
      SaveFile::useVfs(FaultyVfs::kName);
      FaultyVfs::state().killAt = n;
      SaveFile::onRepairStep([](const char*) { FaultyVfs::step(); });
      {
        SaveFile s(file());
        s.getInt("lv");
      }
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0);
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    ++steps;
    LogCapture log;
    bool gone = false;
    for (int start = 0; start < 2; ++start) gone = gone || SaveFile(file()).getInt("lv") != 7;
    lost += gone;
    left += leftovers(dir) > 0;
  }
  std::printf(
      "[figures] kills at each step of a repair: %d, level lost after %d, leftovers after %d\n",
      steps, lost, left);
  EXPECT_GT(steps, 10);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(left, 0);
}

// An earlier version set the damaged file aside first and was stopped before the
// values were rescued: no save file, the damaged one aside with a copy being read and
// the empty WAL and WAL index of that copy's look.
TEST_F(SaveFaults, AStartRescuesFromADamagedFileWhoseRepairWasCutShort) {
  SaveFile::useVfs({});
  std::string bytes = levelSevenFile(file());
  for (std::size_t i = 2 * kPage; i < 3 * kPage; ++i) bytes[i] = static_cast<char>(i * 7);
  fs::remove(file());
  const fs::path aside = dir / "save.sqlite3.damaged-20260101-120000";
  test::writeBytes(aside, bytes);
  test::writeBytes(aside.string() + ".reading", bytes);
  test::writeBytes(aside.string() + "-wal", "");
  test::writeBytes(aside.string() + "-shm", std::string(32768, '\0'));
  LogCapture log;
  {
    SaveFile s(file());
    EXPECT_EQ(s.getInt("lv"), 7);
    EXPECT_EQ(s.getText("name"), "卧底");
  }
  EXPECT_TRUE(log.contains(LogLevel::Error, "its repair was stopped"));
  EXPECT_TRUE(log.contains(LogLevel::Error, "kept as \"" + aside.string() + "\""));
  EXPECT_TRUE(test::readBytes(aside) == bytes) << "the damaged file is kept as it was";
  EXPECT_EQ(leftovers(dir), 0);
  for (const char* gone : {".reading", "-wal", "-shm"})
    EXPECT_FALSE(fs::exists(aside.string() + gone)) << gone;
  log.clear();
  EXPECT_EQ(SaveFile(file()).getInt("lv"), 7);
  EXPECT_EQ(log.count(LogLevel::Error), 0u) << "rescued once";
}

TEST_F(SaveFaults, AFlipInTheFirstPageLosesNoLevelOfASoundPage) {
#if !UC_SQLITE_RECOVER
  GTEST_SKIP() << "SQLite without the recover extension (scripts/deps.sh builds it)";
#endif
  SaveFile::useVfs({});
  const std::string bytes = levelSevenFile(file());
  ASSERT_EQ(bytes.size(), 3 * kPage);
  const std::string page1 = bytes.substr(0, kPage);
  const std::size_t sql = page1.find("CREATE TABLE save_value");
  const std::size_t prefSql = page1.find("CREATE TABLE save_pref");
  ASSERT_NE(sql, std::string::npos);
  ASSERT_NE(prefSql, std::string::npos);
  // The name column of the values' row in the schema, just before its SQL text.
  const std::size_t name = page1.rfind("save_value", sql);
  ASSERT_NE(name, std::string::npos);
  const struct {
    const char* what;
    std::size_t at;
    unsigned char bit;
  } cases[] = {
      {"header: the magic 'Q'", 1, 0x02},
      {"header: the magic 'f'", 7, 0x10},
      {"header: the magic 'm'", 10, 0x01},
      {"header: the page count", 29, 0x01},
      {"schema: CREATE", sql + 2, 0x04},
      {"schema: the table's name in its SQL", sql + 15, 0x01},
      {"schema: PRIMARY KEY", page1.find("PRIMARY", sql) + 1, 0x08},
      {"schema: WITHOUT ROWID", page1.find("WITHOUT", sql) + 3, 0x01},
      {"schema: the row's type", page1.find("tablesave_value") + 4, 0x01},
      {"schema: the table's name", name + 4, 0x01},
      {"schema: the preferences' SQL", prefSql + 20, 0x02},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string flipped = bytes;
    flipped[c.at] = static_cast<char>(flipped[c.at] ^ c.bit);
    const Start s = startOn(file(), flipped);
    EXPECT_EQ(s.lv, 7);
    EXPECT_TRUE(s.damaged);
    EXPECT_FALSE(s.foreign);
  }
}

// A crafted file's schema text is run by the rescue in a scratch database: a statement
// there that would make a file elsewhere is refused, and the values are still rescued.
TEST_F(SaveFaults, ADamagedFilesSchemaTextReachesNoOtherFile) {
#if !UC_SQLITE_RECOVER
  GTEST_SKIP() << "SQLite without the recover extension (scripts/deps.sh builds it)";
#endif
  SaveFile::useVfs({});
  levelSevenFile(file());
  const fs::path elsewhere = test::freshDir("schema_elsewhere") / "made.db";
  const std::string path = elsewhere.string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
  const std::string sql =
      "PRAGMA journal_mode=DELETE; PRAGMA writable_schema=ON; INSERT INTO sqlite_master VALUES("
      "'table', 'x', 'x', 2, 'CREATE TABLE x(a); ATTACH ''" +
      path + "'' AS e; CREATE TABLE e.t(a); VACUUM INTO ''" + path + "''')";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
  std::string bytes = test::readBytes(file());
  ASSERT_EQ(bytes.size(), 3 * kPage);
  for (std::size_t i = 2 * kPage; i < 3 * kPage; ++i) bytes[i] = static_cast<char>(i * 7);
  const Start s = startOn(file(), bytes);
  EXPECT_TRUE(s.damaged);
  EXPECT_EQ(s.lv, 7);
  EXPECT_FALSE(fs::exists(elsewhere));
}

// Random single-bit flips anywhere in the file: a level whose page is sound is kept.
TEST_F(SaveFaults, RandomFlipsKeepTheLevelOfASoundPage) {
#if !UC_SQLITE_RECOVER
  GTEST_SKIP() << "SQLite without the recover extension (scripts/deps.sh builds it)";
#endif
  SaveFile::useVfs({});
  const std::string bytes = levelSevenFile(file());
  ASSERT_EQ(bytes.size(), 3 * kPage);
  const std::size_t lvAt = bytes.find("lv", kPage);
  ASSERT_TRUE(lvAt >= kPage && lvAt < 2 * kPage) << "the level is on page 2";
  const int rounds = longMode() ? 600 : 120;
  std::mt19937 rng(2027);
  int kept = 0, lost = 0, lostSoundPage = 0, firstPage = 0;
  for (int i = 0; i < rounds; ++i) {
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(rng);
    std::string flipped = bytes;
    flipped[at] = static_cast<char>(flipped[at] ^ (1 << (rng() % 8)));
    const bool levelPage = at / kPage == 1;
    firstPage += at < kPage;
    if (startOn(file(), flipped).lv == 7) {
      ++kept;
    } else {
      ++lost;
      lostSoundPage += !levelPage;
      if (!levelPage) ADD_FAILURE() << "lost with a flip at byte " << at;
    }
  }
  std::printf(
      "[figures] %d random flips in a 12 KB save (%d in the first page): level kept %d, "
      "lost %d (%d of them with the level's page sound)\n",
      rounds, firstPage, kept, lost, lostSoundPage);
  EXPECT_EQ(lostSoundPage, 0);
}

TEST_F(SaveFaults, AFileOfTheEarlierLayoutKeepsItsValuesAndGetsChecksums) {
  sqlite3* db = nullptr;
  sqlite3_open(file().c_str(), &db);
  sqlite3_exec(db,
               "CREATE TABLE save_value(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
               "value) WITHOUT ROWID;"
               "CREATE TABLE save_pref(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) "
               "WITHOUT ROWID;"
               "INSERT INTO save_value VALUES('lv', 1, 12), ('name', 3, '卧底'),"
               "('g/hp', 4, x'0400000005000000');"
               "INSERT INTO save_pref VALUES('userIdentifier', 'abc');",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  LogCapture log;
  {
    SaveFile s(file());
    EXPECT_EQ(s.getInt("lv"), 12);
    EXPECT_EQ(s.getText("name"), "卧底");
    EXPECT_EQ(s.getInts("g/hp"), (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(s.getPref("userIdentifier"), "abc");
  }
  EXPECT_TRUE(log.contains(LogLevel::Info, "3 values of an earlier version now carry checksums"));
  EXPECT_EQ(log.count(LogLevel::Error) + log.count(LogLevel::Warning), 0u);
  log.clear();
  SaveFile s(file());
  EXPECT_EQ(s.getInt("lv"), 12);
  EXPECT_TRUE(log.lines().empty());  // said once
}

}  // namespace
}  // namespace uc
