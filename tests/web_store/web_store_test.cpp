// The save store's web back end, natively, over a stand-in for the page's storage:
// values kept across a reload, a group in one commit, storage that keeps nothing,
// damaged records, and the earlier site's save file carried over once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/log.h"
#include "engine/save_cell.h"
#include "engine/save_page.h"

namespace uc {

namespace {
struct Storage {
  std::map<std::string, std::string> records;
  bool refuse = false;
  bool hasOld = false;
  std::string oldDb, oldWal;
  int commits = 0;
};
Storage& storage() {
  static Storage s;
  return s;
}
void frame(std::string& out, std::string_view b) {
  const auto n = static_cast<std::uint32_t>(b.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(n >> (8 * i)));
  out += b;
}
}  // namespace

std::string save_page::load() {
  std::string out;
  for (const auto& [id, r] : storage().records) {
    frame(out, id);
    frame(out, r);
  }
  return out;
}

bool save_page::oldFiles(std::string& db, std::string& wal) {
  if (!storage().hasOld || storage().records.count(std::string(1, '\2'))) return false;
  db = storage().oldDb;
  wal = storage().oldWal;
  return true;
}

bool save_page::commit(std::string_view frames) {
  if (storage().refuse) return false;
  ++storage().commits;
  std::size_t at = 0;
  const auto next = [&] {
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
      n |= static_cast<std::uint32_t>(static_cast<unsigned char>(frames[at + i])) << (8 * i);
    at += 4 + n;
    return std::string(frames.substr(at - n, n));
  };
  while (at < frames.size()) {
    std::string id = next();
    storage().records[id] = next();
  }
  return true;
}

namespace {

struct WebStore : ::testing::Test {
  void SetUp() override { storage() = {}; }
  std::filesystem::path file = "/save/save.sqlite3";
};

TEST_F(WebStore, ValuesComeBackAfterAReloadAndAGroupIsOneCommit) {
  {
    SaveFile s(file);
    EXPECT_TRUE(s.setInt("lv", 5));
    EXPECT_TRUE(s.setFloat("nan", std::nanf("")));
    EXPECT_TRUE(s.setPref("sound", "off"));
    const int before = storage().commits;
    s.beginGroup();
    EXPECT_TRUE(s.setInts("g/hp", std::vector<std::int32_t>{4, -5}));
    EXPECT_TRUE(s.setTexts("g/name", std::vector<std::string>{"啊", ""}));
    EXPECT_TRUE(s.setText("lv", "now a text"));
    EXPECT_EQ(storage().commits, before);
    EXPECT_TRUE(s.endGroup());
    EXPECT_EQ(storage().commits, before + 1);
  }
  SaveFile s(file);
  EXPECT_FALSE(s.getInt("lv"));
  EXPECT_EQ(s.getText("lv"), "now a text");
  EXPECT_TRUE(std::isnan(*s.getFloat("nan")));
  EXPECT_EQ(s.getPref("sound"), "off");
  EXPECT_FALSE(s.getPref("lv"));
  EXPECT_EQ(s.getInts("g/hp"), (std::vector<std::int32_t>{4, -5}));
  EXPECT_EQ(s.getTexts("g/name"), (std::vector<std::string>{"啊", ""}));
}

TEST_F(WebStore, StorageThatKeepsNothingHoldsTheValuesAndSaysSoOncePerOutage) {
  int told = 0;
  SaveFile::onCannotSave([&](const std::string&) { ++told; });
  SaveFile s(file);
  for (int round = 0; round < 2; ++round) {
    storage().refuse = true;
    LogCapture log;
    EXPECT_FALSE(s.setInt("lv", 2 + round));
    EXPECT_FALSE(s.setInt("lv", 3 + round));
    EXPECT_EQ(s.getInt("lv"), 3 + round);
    EXPECT_TRUE(s.held("lv"));
    EXPECT_FALSE(s.canSave());
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
    EXPECT_EQ(told, round + 1);
    storage().refuse = false;
    EXPECT_TRUE(s.flush());
    EXPECT_FALSE(s.held("lv"));
    EXPECT_TRUE(s.canSave());
    EXPECT_TRUE(log.contains(LogLevel::Info, "saved again"));
    EXPECT_EQ(SaveFile(file).getInt("lv"), 3 + round);
  }
  SaveFile::onCannotSave({});
}

TEST_F(WebStore, ARecordThatFailsItsChecksumOrDoesNotReadIsAbsent) {
  {
    SaveFile s(file);
    s.setInt("lv", 7);
    s.setInt("gold", 40);
    s.setPref("sound", "on");
  }
  storage().records[std::string(1, '\0') + "gold"][4] ^= 0x01;
  storage().records[std::string(1, '\1') + "sound"].back() ^= 0x40;
  storage().records[std::string(1, '\0') + "short"] = "x";
  storage().records[std::string(1, '\7') + "odd"] = std::string(12, '\1');
  LogCapture log;
  SaveFile s(file);
  EXPECT_EQ(s.getInt("lv"), 7);
  EXPECT_FALSE(s.getInt("gold"));
  EXPECT_FALSE(s.getPref("sound"));
  EXPECT_TRUE(log.contains(LogLevel::Warning, "\"gold\" fails its checksum"));
  EXPECT_TRUE(log.contains(LogLevel::Warning, "preference \"sound\" fails its checksum"));
  EXPECT_TRUE(log.contains(LogLevel::Warning, "2 records do not read"));
}

// The earlier site's save file, as its SQLite store wrote it.
std::string oldSaveFile(const std::filesystem::path& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "save.sqlite3").string();
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db,
               "CREATE TABLE save_value(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
               "value, sum INTEGER) WITHOUT ROWID; CREATE TABLE save_pref(key TEXT PRIMARY KEY "
               "NOT NULL, value TEXT NOT NULL, sum INTEGER) WITHOUT ROWID; PRAGMA user_version=2",
               nullptr, nullptr, nullptr);
  const auto put = [&](int kind, const std::string& key, SaveFile::Cell c, bool fits = true) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       kind ? "INSERT INTO save_value VALUES(?1, ?2, ?3, ?4)"
                            : "INSERT INTO save_pref VALUES(?1, ?3, ?4)",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, kind);
    if (c.type == save_detail::kInteger)
      sqlite3_bind_int64(st, 3, c.i);
    else
      sqlite3_bind_text(st, 3, c.bytes.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 4, save_detail::checksum(kind, key, c) + (fits ? 0 : 1));
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
  };
  SaveFile::Cell lv{save_detail::kInteger, 12, 0, {}};
  put(1, "lv", lv);
  put(1, "gold", SaveFile::Cell{save_detail::kInteger, 99, 0, {}});
  put(1, "bad", SaveFile::Cell{save_detail::kInteger, 1, 0, {}}, false);
  put(0, "userIdentifier", SaveFile::Cell{save_detail::kText, 0, 0, "p-1"});
  sqlite3_close(db);
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(WebStore, TheEarlierSitesSaveIsCarriedOverOnceAndNewerValuesStay) {
  {
    SaveFile s(file);
    s.setInt("gold", 5);  // a value this store holds already stays
  }
  storage().hasOld = true;
  storage().oldDb = oldSaveFile(std::filesystem::temp_directory_path() / "uc_web_store_old");
  {
    LogCapture log;
    const int before = storage().commits;
    SaveFile s(file);
    EXPECT_EQ(storage().commits, before + 1);
    EXPECT_TRUE(log.contains(LogLevel::Info, "2 values of the earlier save file are carried over"));
    EXPECT_EQ(s.getInt("lv"), 12);
    EXPECT_EQ(s.getInt("gold"), 5);
    EXPECT_FALSE(s.getInt("bad"));
    EXPECT_EQ(s.getPref("userIdentifier"), "p-1");
    s.setInt("lv", 13);
  }
  LogCapture log;
  SaveFile s(file);
  EXPECT_EQ(s.getInt("lv"), 13);
  EXPECT_FALSE(log.contains("carried over"));
}

TEST_F(WebStore, AStoreInMemoryNeedsNoStorage) {
  storage().refuse = true;
  SaveFile s;
  EXPECT_TRUE(s.setInt("lv", 4));
  EXPECT_EQ(s.getInt("lv"), 4);
  EXPECT_EQ(storage().commits, 0);
}

}  // namespace
}  // namespace uc
