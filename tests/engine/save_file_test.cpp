// The engine's save file: typed values that a fresh store reads back, the stored
// layout, damaged files kept aside and replaced, and where the file lives.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <set>

#include "engine/log.h"
#include "engine/save_folder.h"
#include "store/faulty_vfs.h"
#include "store/support.h"
#include "support/child.h"

namespace uc {
namespace {

namespace fs = std::filesystem;
using test::SaveDir;

using SaveFileTest = SaveDir;

// The inner block destroys the writing store before a second one opens the same path, so each
// value read back has come through the file and not from the writer's memory. Later tests that
// must see what is on disk use the same write, close and reopen shape.
TEST_F(SaveFileTest, AFreshStoreReadsBackEveryKind) {
  // The explicit length keeps the NUL: two three-byte characters, the NUL, then two more give 6 +
  // 1 + 6 = 13 bytes. Built from the pointer alone, the string would stop at 6.
  const std::string withNul("卧底\0玩家", 13);
  {
    SaveFile s(file());
    EXPECT_TRUE(s.setInt("lv", 5));
    EXPECT_TRUE(s.setInt("min", std::numeric_limits<std::int32_t>::min()));
    EXPECT_TRUE(s.setFloat("f", -0.125f));
    EXPECT_TRUE(s.setFloat("inf", std::numeric_limits<float>::infinity()));
    EXPECT_TRUE(s.setFloat("nan", std::nanf("")));
    EXPECT_TRUE(s.setText("t", "试试"));
    EXPECT_TRUE(s.setText("empty", ""));
    EXPECT_TRUE(s.setText("nul", withNul));
    EXPECT_TRUE(s.setInts("g/hp", std::vector<std::int32_t>{4, -5, 6}));
    EXPECT_TRUE(s.setInts("g/none", std::vector<std::int32_t>{}));
    EXPECT_TRUE(s.setFloats("g/atk", std::vector<float>{1.5f, -0.0f}));
    EXPECT_TRUE(s.setTexts("g/name", std::vector<std::string>{"啊啊", "", withNul}));
    EXPECT_TRUE(s.setTexts("g/nobody", std::vector<std::string>{}));
    EXPECT_TRUE(s.setPref("userIdentifier", "abc"));
  }
  SaveFile s(file());
  EXPECT_EQ(s.getInt("lv"), 5);
  EXPECT_EQ(s.getInt("min"), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(s.getFloat("f"), -0.125f);
  EXPECT_EQ(s.getFloat("inf"), std::numeric_limits<float>::infinity());
  // NaN never equals itself, so an equality check cannot be used. The ASSERT comes first because
  // the next line dereferences the optional.
  ASSERT_TRUE(s.getFloat("nan"));
  EXPECT_TRUE(std::isnan(*s.getFloat("nan")));
  EXPECT_EQ(s.getText("t"), "试试");
  EXPECT_EQ(s.getText("empty"), "");
  EXPECT_EQ(s.getText("nul"), withNul);
  EXPECT_EQ(s.getInts("g/hp"), (std::vector<std::int32_t>{4, -5, 6}));
  // An empty list is a stored value: the getter must return an optional that holds an empty
  // vector. An absent key gives an empty optional, which would fail this comparison.
  EXPECT_EQ(s.getInts("g/none"), std::vector<std::int32_t>{});
  auto atk = s.getFloats("g/atk");
  ASSERT_TRUE(atk);
  ASSERT_EQ(atk->size(), 2u);
  EXPECT_EQ((*atk)[0], 1.5f);
  // -0.0f compares equal to 0.0f, so only the sign bit shows that the exact bits survived.
  EXPECT_TRUE(std::signbit((*atk)[1]));
  EXPECT_EQ(s.getTexts("g/name"), (std::vector<std::string>{"啊啊", "", withNul}));
  EXPECT_EQ(s.getTexts("g/nobody"), std::vector<std::string>{});
  EXPECT_EQ(s.getPref("userIdentifier"), "abc");
  EXPECT_FALSE(s.getInt("absent"));
  EXPECT_FALSE(s.has("absent"));
}

TEST_F(SaveFileTest, AValueIsOnDiskWhenTheSetterReturns) {
  // A process that stops dead right after the setter (no destructors, no flush)
  // leaves the value for the next run.
  const pid_t child = fork();
  // fork returns 0 in the child and -1 on failure, so the failure is ruled out before the child's
  // branch. Both processes run this line, and the child passes it.
  ASSERT_NE(child, -1);
  if (child == 0) {
    SaveFile s(file());
    const bool ok = s.setInt("lv", 12) && s.setTexts("g/name", std::vector<std::string>{"甲"});
    // _exit skips destructors and buffered output, so nothing the store might do at close can help
    // the values reach the file. The child reports through its exit status, since a gtest failure
    // recorded there would be lost with the child's memory.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WEXITSTATUS has a meaning only when the child exited by itself, so an end by signal is ruled
  // out first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  SaveFile s(file());
  EXPECT_EQ(s.getInt("lv"), 12);
  EXPECT_EQ(s.getTexts("g/name"), std::vector<std::string>{"甲"});
}

// What the folder holds, by name.
std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  // A directory iterator gives names in no set order. Collecting them in a set lets callers
  // compare the whole content with one equality.
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

TEST_F(SaveFileTest, AStartOnAnEmptyFolderMakesTheFileAtTheFirstWrite) {
  // Opens through SQLite are counted: reads before the file exists make none.
  test::FaultyVfs::install();
  // The name is set on the class, not on one store, so it stays in force for stores opened later.
  // The test passes an empty name at its end to undo this.
  SaveFile::useVfs(test::FaultyVfs::kName);
  // An open store already has its lock file in the folder, so "nothing made yet" means exactly
  // this one name and not an empty folder.
  const std::set<std::string> lockOnly{SaveFile::kLockName};
  struct Case {
    const char* what;
    std::function<void(SaveFile&, const fs::path&)> write;
  } cases[] = {
      {"a setter", [](SaveFile& s, const fs::path&) { EXPECT_TRUE(s.setInt("lv", 5)); }},
      {"a group",
       [&](SaveFile& s, const fs::path& sub) {
         s.beginGroup();
         s.setInt("lv", 5);
         s.setPref("sound", "off");
         // The setters inside a group must not touch the disk: the folder is looked at after two
         // of them and still holds the lock alone. The file appears when endGroup runs.
         EXPECT_EQ(namesIn(sub), lockOnly) << "made before the group's end";
         EXPECT_TRUE(s.endGroup());
       }},
      {"the folder removed before it",
       [](SaveFile& s, const fs::path& sub) {
         // This takes the lock file away with the folder. The write has to bring back both, as the
         // check after the store closes expects the save file and the lock.
         fs::remove_all(sub);
         EXPECT_TRUE(s.setInt("lv", 5));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The loop variable is a reference into the array, so subtracting the array's start gives the
    // case's index and folders named first_write_0 to first_write_2. With a copy as loop variable
    // the subtraction would mean nothing.
    const fs::path sub = test::freshDir(std::string("first_write_") + std::to_string(&c - cases));
    const fs::path f = sub / SaveFile::kFileName;
    // The counters are shared by the whole test. Without the reset, opens made by an earlier case
    // would break the check for zero opens below.
    test::FaultyVfs::reset();
    LogCapture log;
    {
      SaveFile s(f);
      EXPECT_FALSE(s.getInt("lv"));
      EXPECT_FALSE(s.has("lv"));
      EXPECT_FALSE(s.getTexts("g/name"));
      EXPECT_FALSE(s.getPref("sound"));
      EXPECT_TRUE(s.canSave());
      EXPECT_EQ(namesIn(sub), lockOnly) << "no file nor side file before a write";
      EXPECT_EQ(test::FaultyVfs::state().count[test::FaultyVfs::Open], 0);
      c.write(s, sub);
      EXPECT_TRUE(fs::is_regular_file(f));
      EXPECT_EQ(s.getInt("lv"), 5);
      EXPECT_TRUE(s.canSave());
    }
    // The streamed part runs only when the expectation fails, which here means there is at least
    // one line, so front() is not called on an empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
    // Checked after the store has closed: the exact set also proves that no WAL, shared-memory or
    // journal file stays behind.
    EXPECT_EQ(namesIn(sub), (std::set<std::string>{SaveFile::kFileName, SaveFile::kLockName}));
    EXPECT_EQ(SaveFile(f).getInt("lv"), 5);
  }
  // A run that only reads leaves no file behind.
  const fs::path sub = test::freshDir("first_write_none");
  { SaveFile(sub / SaveFile::kFileName).getInt("lv"); }
  EXPECT_EQ(namesIn(sub), lockOnly);
  SaveFile::useVfs({});
}

TEST_F(SaveFileTest, TheWalStaysSmallAndIsFoldedIntoTheFileAtClose) {
  const fs::path wal = file().string() + "-wal";
  std::uintmax_t largest = 0;
  {
    SaveFile s(file());
    for (int i = 0; i < 1500; ++i) {
      // The letter changes with i, so two writes in a row never store the same value. Each write
      // carries 8 strings of 100 characters, 800 bytes of text.
      s.setTexts("g/name",
                 std::vector<std::string>(8, std::string(100, static_cast<char>('a' + i % 26))));
      // Samples are taken at i = 0, 50, 100 and so on, 30 in all. file_size throws for a missing
      // file, so the WAL must exist from the first write on.
      if (i % 50 == 0) largest = std::max(largest, fs::file_size(wal));
    }
  }
  // If each write logs at least one page of SQLite's default 4096 bytes plus its 24-byte frame
  // header, 1500 writes come to about 6.2 MB. Staying under 2 MB therefore needs the log to be
  // folded back while the store is still open.
  EXPECT_LT(largest, 2u * 1024 * 1024);
  // Either no WAL or an empty one is accepted. The existence test must come first, because
  // file_size throws when the file is gone.
  EXPECT_FALSE(fs::exists(wal) && fs::file_size(wal) > 0) << "the WAL is left at close";
  EXPECT_EQ(SaveFile(file()).getTexts("g/name")->size(), 8u);
}

TEST_F(SaveFileTest, AKeyHoldsOneValueOfOneKind) {
  SaveFile s(file());
  s.setInt("lv", 3);
  // A getter of another kind finds nothing and does not convert, so 3 is not offered as 3.0f.
  EXPECT_FALSE(s.getFloat("lv"));
  EXPECT_FALSE(s.getText("lv"));
  EXPECT_FALSE(s.getInts("lv"));
  // Writing another kind under the same key replaces the old value, it does not sit beside it: the
  // int is gone afterwards.
  s.setFloat("lv", 2.5f);
  EXPECT_FALSE(s.getInt("lv"));
  EXPECT_EQ(s.getFloat("lv"), 2.5f);
  EXPECT_TRUE(s.has("lv"));
  // Preferences are a namespace of their own.
  EXPECT_FALSE(s.getPref("lv"));
  s.setPref("lv", "x");
  EXPECT_EQ(s.getFloat("lv"), 2.5f);
}

// Rows of the file, read with SQLite itself.
std::vector<std::pair<std::string, int>> storedRows(const fs::path& file) {
  std::vector<std::pair<std::string, int>> rows;
  sqlite3* db = nullptr;
  // Read-only mode does not create a missing file, so looking at the rows cannot make the file
  // under test.
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT key, kind FROM save_value ORDER BY key", -1, &st, nullptr);
  // SQLite owns the text pointer and may reuse it at the next step, so the key is copied into a
  // std::string within the loop body.
  while (sqlite3_step(st) == SQLITE_ROW)
    rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                      sqlite3_column_int(st, 1));
  // The statement goes before the connection: sqlite3_close refuses to close while a statement is
  // still open.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

TEST_F(SaveFileTest, KeysAreStoredExactlyAsGiven) {
  // Put into SQL text unquoted, this key would end the string and drop the table. Finding it as an
  // ordinary row, with the other rows still there, shows that it was treated as data.
  const std::string hostile = "x'); DROP TABLE save_value; --";
  {
    SaveFile s(file());
    s.setInt("lv", 1);
    s.setInts("heros/hp", std::vector<std::int32_t>{1});
    s.setText(hostile, "v");
    s.setText("", "empty key");
  }
  using Row = std::pair<std::string, int>;
  // The second number is the kind as stored: 1 for an int, 3 for a text and 4 for a list of ints.
  // The rows come sorted by key, so the empty key is first and the hostile one last.
  EXPECT_EQ(storedRows(file()),
            (std::vector<Row>{{"", 3}, {"heros/hp", 4}, {"lv", 1}, {hostile, 3}}));
  SaveFile s(file());
  EXPECT_EQ(s.getText(hostile), "v");
  EXPECT_EQ(s.getText(""), "empty key");
}

// Runs `sql` on the file with SQLite itself, around the store.
void runSql(const fs::path& file, const char* sql) {
  // Unlike the read-only open above, this creates the file when it is missing, which the builders
  // of foreign databases below rely on.
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// A file that SQLite opens, holding tables of our names with other columns.
std::string foreignLayout(const fs::path& scratch) {
  runSql(scratch, "CREATE TABLE save_value(a, b);");
  return test::readBytes(scratch);
}

// Another program's database: tables of other names.
std::string otherProgram(const fs::path& scratch) {
  runSql(scratch, "CREATE TABLE contacts(name, phone); INSERT INTO contacts VALUES('a', '1');");
  return test::readBytes(scratch);
}

// Our layout, with a trigger that would undo every write.
std::string withTrigger(const fs::path& scratch) {
  // The temporary store closes at the end of this statement, leaving a complete file for the
  // trigger to be added to.
  SaveFile(scratch).setPref("made", "");
  runSql(scratch,
         "CREATE TRIGGER undo AFTER INSERT ON save_value BEGIN DELETE FROM save_value; END;");
  // The bytes are read after runSql has closed its connection. In WAL mode the last close folds
  // the log into the main file, so a copy of that file alone is complete.
  return test::readBytes(scratch);
}

// A save file with enough rows to span pages, its later pages overwritten.
std::string brokenPages(const fs::path& scratch) {
  SaveFile(scratch).setPref("made", "");
  // The recursive query counts i from 0 to 399 and inserts 400 text rows, key0 to key399, each
  // with a 40-digit value. The values alone take 16,000 bytes, more than the three pages of 4096
  // (12,288) demanded below.
  runSql(scratch,
         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 399) "
         "INSERT INTO save_value SELECT 'key' || i, 3, printf('%040d', i), 0 FROM n;");
  std::string bytes = test::readBytes(scratch);
  EXPECT_GT(bytes.size(), 3 * 4096u);
  // The first 4096 bytes stay intact, so the file still begins as a valid database and the damage
  // shows only further in. The pattern depends on i alone, which makes the same damage on each
  // run: byte 4096 becomes 0xA5, byte 4097 becomes 0xA2.
  for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5 ^ (i * 7));
  return bytes;
}

// Files beside the save file, other than its lock and its own WAL.
std::vector<fs::path> keptBeside(const fs::path& sub, const fs::path& f) {
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(sub)) {
    const std::string name = e.path().filename().string();
    // The prefix test covers SQLite's -wal, -shm and -journal names. A kept file whose name began
    // with the save file's name and a dash would be skipped too, so the naming of kept files and
    // this filter must agree.
    if (e.path() == f || name == SaveFile::kLockName ||
        e.path().string().starts_with(f.string() + "-"))
      continue;
    kept.push_back(e.path());
  }
  return kept;
}

TEST_F(SaveFileTest, ADamagedOrForeignFileIsKeptAsideAndReplaced) {
  struct Case {
    const char* what;
    // A std::string, because some contents hold NUL bytes. The garbage case passes length 16 to
    // keep the NUL that ends SQLite's header string.
    std::string bytes;
    // Selects the expected wording: true for a sound database that is not ours, false for a file
    // reported as damaged.
    bool foreign;
  };
  const Case cases[] = {
      {"not a database", "这不是存档 at all, just text\n", false},
      {"a database header over garbage",
       std::string("SQLite format 3\0", 16) + std::string(2000, 'z'), false},
      {"an empty file", "", false},
      {"tables of another layout", foreignLayout(dir / "foreign.db"), true},
      {"another program's database", otherProgram(dir / "other.db"), true},
      {"broken pages", brokenPages(dir / "pages.db"), false},
      // Passes SQLite's quick check, yet a value written is not found again.
      {"rows out of key order",
       test::readBytes(fs::path(UC_TEST_DATA) / "save/rows_out_of_order.sqlite3"), false},
      {"a trigger on our table", withTrigger(dir / "trigger.db"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path sub = test::freshDir(std::string("damaged_") + std::to_string(&c - cases));
    const fs::path f = sub / SaveFile::kFileName;
    test::writeBytes(f, c.bytes);
    LogCapture log;
    {
      SaveFile s(f);
      EXPECT_EQ(s.file(), f);
      EXPECT_TRUE(s.setInt("lv", 7));
    }
    // Exactly one error for the whole life of the store: the replacement is told once, and the
    // write that follows adds no other. An ASSERT, as the checks below make sense only with that
    // message.
    ASSERT_EQ(log.count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.contains(
        LogLevel::Error, "save file \"" + f.string() +
                             (c.foreign ? "\" is not a save file of this game" : "\" is damaged")));
    EXPECT_TRUE(log.contains("a new save file replaces it"));
    // The bytes are kept, untouched, under the name the message gives.
    const std::vector<fs::path> kept = keptBeside(sub, f);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(log.contains("kept as \"" + kept[0].string() + "\""));
    // Compared inside EXPECT_TRUE so that a failure does not print two binary files.
    EXPECT_TRUE(test::readBytes(kept[0]) == c.bytes) << "the kept file differs";
    EXPECT_EQ(SaveFile(f).getInt("lv"), 7);
  }
}

TEST_F(SaveFileTest, AFilePutThereBeforeTheFirstWriteIsTakenAsFoundAtStart) {
  const fs::path scratch = test::freshDir("put_there_source") / SaveFile::kFileName;
  {
    SaveFile o(scratch);
    o.setInt("lv", 99);
    o.setText("name", "乙");
  }
  const std::string saved = test::readBytes(scratch);
  const std::string garbage = "这不是存档";
  struct Case {
    const char* what;
    // A reference, not a copy: the loop tells the damaged case by comparing this address with that
    // of garbage. Held by value, the addresses would never match and that case would be checked as
    // a good file.
    const std::string& bytes;
    bool readFirst;
  } cases[] = {
      {"a save file, then a read", saved, true},
      {"a save file, then a write", saved, false},
      {"a damaged file, then a read", garbage, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path sub = test::freshDir(std::string("put_there_") + std::to_string(&c - cases));
    const fs::path f = sub / SaveFile::kFileName;
    const bool damaged = &c.bytes == &garbage;
    LogCapture log;
    {
      SaveFile s(f);
      // The store was opened while the path was empty, and the file arrives behind its back. What
      // counts is therefore what lies there at the first read or write, not at construction.
      test::writeBytes(f, c.bytes);
      if (c.readFirst) {
        EXPECT_EQ(s.getInt("lv"), damaged ? std::nullopt : std::optional(99));
      }
      EXPECT_TRUE(s.setInt("lv", 5));
    }
    SaveFile again(f);
    EXPECT_EQ(again.getInt("lv"), 5);
    if (damaged) {
      ASSERT_EQ(keptBeside(sub, f).size(), 1u);
      EXPECT_TRUE(test::readBytes(keptBeside(sub, f)[0]) == garbage);
      EXPECT_TRUE(log.contains(LogLevel::Error, "is damaged"));
    } else {
      // The name was never set through this store, so its presence proves that the write went into
      // the file found there and did not start a new one.
      EXPECT_EQ(again.getText("name"), "乙");
      EXPECT_TRUE(keptBeside(sub, f).empty()) << "set aside";
      EXPECT_TRUE(log.lines().empty());
    }
  }
}

TEST_F(SaveFileTest, AForeignFileIsNamedWithItsControlBytesEscaped) {
  // The table name holds an escape byte, a newline and 0x9b, which some terminals take as the
  // start of a control sequence.
  runSql(file(), "CREATE TABLE \"x\x1b[2J\n\x9b\" (a);");
  LogCapture log;
  SaveFile s(file());
  ASSERT_EQ(log.count(LogLevel::Error), 1u);
  const std::string& line = log.lines().front().text;
  // A raw string: the backslashes are real characters of the expected message, so \x1b here is
  // four characters and not one byte.
  EXPECT_NE(line.find(R"(it holds table "x\x1b[2J\n\x9b")"), std::string::npos) << line;
  // char may be signed, and 0x9b would then be negative and fail the comparison. The cast makes
  // the check reject just bytes 0 to 31, the newline among them.
  for (const char ch : line) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << line;
}

TEST_F(SaveFileTest, FilesDamagedInTurnAreKeptUnderDistinctNames) {
  for (int i = 0; i < 3; ++i) {
    test::writeBytes(file(), "garbage " + std::to_string(i));
    // Opening is enough to set the garbage aside; no write is needed. The next turn then puts new
    // garbage at the same path, and three kept files at the end show that none overwrote another.
    SaveFile s(file());
  }
  EXPECT_EQ(keptBeside(dir, file()).size(), 3u);
}

TEST_F(SaveFileTest, AnUnusableFolderIsToldAtOpenAndValuesHoldForTheRun) {
  // A regular file in the place of a parent folder makes the path impossible for any user. Removed
  // permissions would not stop a test run as root.
  test::writeBytes(dir / "blocker", "a file where the folder should be");
  LogCapture log;
  {
    SaveFile s(dir / "blocker" / SaveFile::kFileName);
    EXPECT_TRUE(log.contains(LogLevel::Error, "progress made in this run cannot be saved"));
    EXPECT_FALSE(s.canSave());
    EXPECT_FALSE(s.setInt("lv", 4));
    EXPECT_EQ(s.getInt("lv"), 4);
    EXPECT_TRUE(s.unsaved());
    // Still one error after the failed setter: the message at open stands for the run, and setInt
    // reports by its return value.
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
  }
  EXPECT_EQ(test::readBytes(dir / "blocker"), "a file where the folder should be");
}

TEST_F(SaveFileTest, WhatIsNotARegularFileIsRefusedAtOnceAndSavingIsOff) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* says;
  } cases[] = {
      {"a named pipe", [](const fs::path& f) { mkfifo(f.c_str(), 0644); }, "a named pipe"},
      {"a folder", [](const fs::path& f) { fs::create_directory(f); }, "a folder"},
      {"a link to a device", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
       "a device"},
      {"a named pipe as its journal",
       [](const fs::path& f) {
         { SaveFile(f).setInt("lv", 3); }
         // The save file is made and closed first, so only the journal is unusual. SQLite names
         // its rollback journal by adding -journal to the database path, and opening a pipe there
         // could wait forever.
         mkfifo((f.string() + "-journal").c_str(), 0644);
       },
       "a named pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path sub = test::freshDir(std::string("special_") + std::to_string(&c - cases));
    const fs::path f = sub / SaveFile::kFileName;
    c.make(f);
    // In a child stopped after ten seconds, so a store that blocks fails the test.
    const test::ChildEnd end = test::inChild(10, [&] {
      int notices = 0;
      SaveFile::onCannotSave([&](const std::string&) { ++notices; });
      // The capture starts before the store is built, because the refusal is logged by the
      // constructor.
      LogCapture log;
      SaveFile s(f);
      const bool told = log.count(LogLevel::Error) == 1 && log.contains(LogLevel::Error, c.says) &&
                        log.contains(LogLevel::Error, "progress made in this run cannot be saved");
      // The order matters: && runs from left to right, so the single notice is counted before
      // setInt. It must therefore have come from opening, not from the failed write.
      const bool off = !s.canSave() && notices == 1 && !s.setInt("lv", 4) && s.getInt("lv") == 4;
      // Evaluated after the setter, so it also shows that the failed write logged nothing more.
      const bool once = log.lines().size() == 1;
      return told && off && once;
    });
    EXPECT_EQ(end, test::ChildEnd::Passed)
        << (end == test::ChildEnd::Blocked ? "the store blocked" : "not refused as it should");
  }
  // A link to a regular file is the file.
  const fs::path real = dir / "elsewhere.sqlite3";
  { SaveFile(real).setInt("lv", 6); }
  fs::create_symlink(real, file());
  LogCapture log;
  SaveFile s(file());
  EXPECT_EQ(s.getInt("lv"), 6);
  EXPECT_TRUE(s.setInt("lv", 7));
  EXPECT_EQ(log.count(LogLevel::Error), 0u);
}

TEST_F(SaveFileTest, AFileRemovedOrReplacedWhileInUseIsMadeAgainWithEveryValue) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    const fs::path sub = test::freshDir(replaced ? "replaced" : "removed");
    const fs::path f = sub / SaveFile::kFileName;
    const fs::path other = test::freshDir("other_save") / SaveFile::kFileName;
    { SaveFile(other).setInt("lv", 99); }
    // Read now, because the replaced case moves this file away with the rename below.
    const std::string otherBytes = test::readBytes(other);
    LogCapture log;
    {
      SaveFile s(f);
      s.setInt("lv", 6);
      s.setText("name", "甲");
      s.setInts("g/hp", std::vector<std::int32_t>{4, 5});
      s.setPref("userIdentifier", "abc");
      if (replaced) {
        fs::rename(other, f);
        // The side files belong to the database that was just displaced. Left there, they would
        // lie beside a file they do not describe.
        for (const char* side : {"-wal", "-shm"}) fs::remove(f.string() + side);
      } else {
        fs::remove_all(sub);
      }
      EXPECT_TRUE(s.setInt("lv", 7));
      // A second write after the recovery, so that the single log line expected below also proves
      // the message is not repeated.
      EXPECT_TRUE(s.setInt("lv", 8));
      EXPECT_TRUE(s.canSave());
    }
    ASSERT_EQ(log.lines().size(), 1u) << "said once";
    EXPECT_TRUE(log.contains(LogLevel::Warning, replaced ? "was replaced" : "was removed"));
    // The four are lv, name, g/hp and the preference. lv was set three times but counts once, and
    // preferences are included.
    EXPECT_TRUE(log.contains("made again with the 4 values"));
    SaveFile again(f);
    EXPECT_EQ(again.getInt("lv"), 8);
    EXPECT_EQ(again.getText("name"), "甲");
    EXPECT_EQ(again.getInts("g/hp"), (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(again.getPref("userIdentifier"), "abc");
    // The file found in its place is kept, untouched.
    if (replaced) {
      const std::vector<fs::path> kept = keptBeside(sub, f);
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_TRUE(log.contains("kept as \"" + kept[0].string() + "\""));
      EXPECT_TRUE(test::readBytes(kept[0]) == otherBytes);
    }
  }
}

// A file made by a later version of the game, in a layout of its own.
void makeNewer(const fs::path& f, bool extraTable) {
  {
    SaveFile s(f);
    s.setInt("lv", 4);
    s.setText("name", "乙");
  }
  // user_version is a number in the database header that SQLite leaves to the application. The
  // store above wrote its own layout, so with no extra table this number alone marks the file as
  // newer.
  runSql(f, "PRAGMA user_version = 3");
  if (extraTable) runSql(f, "CREATE TABLE save_stats(k, v)");
}

int userVersion(const fs::path& f) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(f.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
  // -1 stands for a version that could not be read, which cannot be mistaken for the expected 3.
  const int v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}

TEST_F(SaveFileTest, AFileOfANewerVersionIsReadButNeverWrittenNorSetAside) {
  for (const bool extraTable : {false, true}) {
    SCOPED_TRACE(extraTable ? "with a table of its own" : "our tables");
    const fs::path sub = test::freshDir(extraTable ? "newer_table" : "newer");
    const fs::path f = sub / SaveFile::kFileName;
    makeNewer(f, extraTable);
    const std::string bytes = test::readBytes(f);
    int notices = 0;
    SaveFile::onCannotSave([&](const std::string&) { ++notices; });
    LogCapture log;
    {
      SaveFile s(f);
      EXPECT_EQ(s.getInt("lv"), 4);
      EXPECT_EQ(s.getText("name"), "乙");
      EXPECT_FALSE(s.canSave());
      EXPECT_FALSE(s.setInt("lv", 5));
      EXPECT_EQ(s.getInt("lv"), 5);  // held for the run
      EXPECT_FALSE(s.setText("name", "丙"));
    }
    // The callback is kept by the class and refers to notices, a local of this loop turn. It is
    // cleared before that variable ends.
    SaveFile::onCannotSave({});
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(log.count(LogLevel::Error), 2u) << "told at open, and what is lost at close";
    EXPECT_TRUE(log.contains(LogLevel::Error, "written by a newer version of the game"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "progress cannot be saved by this version"));
    EXPECT_TRUE(keptBeside(sub, f).empty()) << "nothing set aside";
    // Equality of the whole file, taken after close, shows that neither opening, nor the refused
    // setters, nor closing changed a byte.
    EXPECT_TRUE(test::readBytes(f) == bytes) << "the file was written";
    EXPECT_EQ(userVersion(f), 3);
  }
}

TEST_F(SaveFileTest, ADamagedValueReadsAsAbsent) {
  {
    SaveFile s(file());
    s.setInts("g/hp", std::vector<std::int32_t>{1, 2});
    s.setTexts("g/name", std::vector<std::string>{"a"});
  }
  // The pattern matches both lists. Three bytes cannot hold a whole number of 32-bit ints, and the
  // kind column is left as it was, so the values are refused for their content and not for a
  // mismatch of kind.
  runSql(file(), "UPDATE save_value SET value = x'010203' WHERE key LIKE 'g/%'");
  LogCapture log;
  SaveFile s(file());
  EXPECT_FALSE(s.getInts("g/hp"));
  EXPECT_FALSE(s.getTexts("g/name"));
  EXPECT_EQ(log.count(LogLevel::Warning), 2u);
}

// Sets an environment variable for one scope.
struct Env {
  std::string name;
  // Empty means the variable was not set before, which differs from being set to an empty string.
  // The destructor needs this to choose between restoring and unsetting.
  std::optional<std::string> old;
  Env(std::string n, const char* value) : name(std::move(n)) {
    // The value is copied, since the pointer from getenv may become invalid once setenv changes
    // the environment.
    if (const char* o = std::getenv(name.c_str())) old = o;
    if (value)
      setenv(name.c_str(), value, 1);
    else
      unsetenv(name.c_str());
  }
  ~Env() {
    if (old)
      setenv(name.c_str(), old->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

TEST(SaveFileDirectory, SetterThenVariableThenXdgThenHome) {
  // A folder chosen through the setter outranks the environment, so it is cleared before the
  // variables are tried. Each Env then lasts for its block, and the nesting restores them in
  // reverse order.
  SaveFile::setDirectory({});
  Env home("HOME", "/home/p");
  {
    Env save("UC_SAVE_DIR", nullptr);
    {
      Env xdg("XDG_DATA_HOME", nullptr);
      EXPECT_EQ(SaveFile::directory(), "/home/p/.local/share/undercover");
    }
    {
      // A relative XDG path is skipped and the lookup falls through to HOME, giving the same
      // result as an unset variable.
      Env xdg("XDG_DATA_HOME", "relative/ignored");
      EXPECT_EQ(SaveFile::directory(), "/home/p/.local/share/undercover");
    }
    Env xdg("XDG_DATA_HOME", "/data");
    EXPECT_EQ(SaveFile::directory(), "/data/undercover");
    // With XDG set to an absolute path, HOME is not needed: unsetting it changes nothing.
    Env noHome("HOME", nullptr);
    EXPECT_EQ(SaveFile::directory(), "/data/undercover");
  }
  Env save("UC_SAVE_DIR", "/saves");
  EXPECT_EQ(SaveFile::directory(), "/saves");
  SaveFile::setDirectory("/chosen");
  EXPECT_EQ(SaveFile::directory(), "/chosen");
  // An empty path withdraws the choice and the variable applies again. It also leaves no chosen
  // folder behind for later tests.
  SaveFile::setDirectory({});
  EXPECT_EQ(SaveFile::directory(), "/saves");
}

// Another app on the framework keeps its saves in a folder of its own name.
TEST(SaveFileDirectory, TheDefaultFolderIsNamedAfterTheApp) {
  SaveFile::setDirectory({});
  Env save("UC_SAVE_DIR", nullptr);
  Env home("HOME", "/home/p");
  Env xdg("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(defaultSaveFolder("lights"), "/home/p/.local/share/lights");
  SaveFile::setAppName("lights");
  EXPECT_EQ(SaveFile::directory(), "/home/p/.local/share/lights");
  {
    Env data("XDG_DATA_HOME", "/data");
    EXPECT_EQ(SaveFile::directory(), "/data/lights");
  }
  SaveFile::setAppName("undercover");
  EXPECT_EQ(SaveFile::directory(), "/home/p/.local/share/undercover");
  Env noHome("HOME", nullptr);
  EXPECT_EQ(defaultSaveFolder("lights"), "");
}

TEST_F(SaveFileTest, TheSharedFileFollowsTheChosenFolder) {
  SaveFile::shared().setInt("lv", 9);
  EXPECT_EQ(SaveFile::shared().file(), file());
  const fs::path other = test::freshDir("other_folder");
  SaveFile::setDirectory(other);
  // shared() must be asked again after the folder changes: it now answers with a store on the new
  // folder, which has no lv. The last check shows that the 9 written earlier stayed in the first
  // folder's file.
  EXPECT_FALSE(SaveFile::shared().getInt("lv"));
  EXPECT_EQ(SaveFile::shared().file(), other / SaveFile::kFileName);
  EXPECT_EQ(SaveFile(file()).getInt("lv"), 9);
}

}  // namespace
}  // namespace uc
