// A save file read from its bytes without SQLite: what the store wrote, its WAL's
// committed pages over the file, and nothing that does not fit from damaged bytes.
#include "engine/save_pages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "store/support.h"

namespace uc {
namespace {

using test::readBytes;
using test::SaveDir;

using SavePagesTest = SaveDir;

std::map<std::pair<int, std::string>, SaveFile::Cell> byKey(const std::vector<PageRow>& rows) {
  std::map<std::pair<int, std::string>, SaveFile::Cell> out;
  for (const PageRow& r : rows) EXPECT_TRUE(out.emplace(std::pair(r.kind, r.key), r.cell).second);
  return out;
}

TEST_F(SavePagesTest, ReadsEveryKindAcrossInteriorAndOverflowPages) {
  const std::string big(20000, 'x');
  {
    SaveFile s(file());
    s.beginGroup();
    for (int i = 0; i < 400; ++i) s.setInt("k" + std::to_string(i), i * 1000003);
    s.setFloat("f", -0.125f);
    s.setFloat("nan", std::nanf(""));
    s.setText("t", "试试");
    s.setText("empty", "");
    s.setTexts("g/name", std::vector<std::string>{big, "b"});
    s.setInts("g/hp", std::vector<std::int32_t>{4, -5});
    s.setPref("sound", "off");
    EXPECT_TRUE(s.endGroup());
  }
  const auto rows = byKey(readSavePages(readBytes(file()), ""));
  ASSERT_EQ(rows.size(), 407u);
  for (int i = 0; i < 400; ++i) EXPECT_EQ(rows.at({1, "k" + std::to_string(i)}).i, i * 1000003);
  EXPECT_EQ(rows.at({2, "f"}).d, -0.125);
  EXPECT_EQ(rows.at({2, "nan"}).type, save_detail::kNull);
  EXPECT_EQ(rows.at({3, "t"}).bytes, "试试");
  EXPECT_EQ(rows.at({3, "empty"}).bytes, "");
  EXPECT_EQ(rows.at({6, "g/name"}).bytes.size(), 4 + big.size() + 4 + 1);
  EXPECT_EQ(rows.at({6, "g/name"}).bytes.substr(4, big.size()), big);
  EXPECT_EQ(rows.at({4, "g/hp"}).bytes, std::string("\x04\0\0\0\xfb\xff\xff\xff", 8));
  EXPECT_EQ(rows.at({0, "sound"}).bytes, "off");
}

// While the store is open its last writes are in the WAL only.
TEST_F(SavePagesTest, TheWalsLastCommitIsReadAndWhatFollowsItIsNot) {
  SaveFile s(file());
  ASSERT_TRUE(s.setInt("lv", 3));
  const std::string db = readBytes(file());
  const std::string atThree = readBytes(file().string() + "-wal");
  ASSERT_TRUE(s.setInt("lv", 7));
  const std::string wal = readBytes(file().string() + "-wal");
  ASSERT_GT(wal.size(), atThree.size());
  const auto lv = [&](std::string_view w) {
    const auto rows = byKey(readSavePages(db, w));
    auto it = rows.find({1, "lv"});
    return it == rows.end() ? -1 : it->second.i;
  };
  EXPECT_EQ(lv(wal), 7);
  EXPECT_EQ(lv(""), -1);  // the file itself has no value yet
  // A cut frame, and a flipped byte in the last commit's frames: the commit before.
  EXPECT_EQ(lv(wal.substr(0, wal.size() - 100)), 3);
  std::string flipped = wal;
  flipped[atThree.size() + 24 + 3000] ^= 0x10;
  EXPECT_EQ(lv(flipped), 3);
  // Salts of another WAL generation left behind a new header: nothing of them.
  std::string stale = wal;
  stale[16] ^= 1;
  EXPECT_EQ(lv(stale), -1);
}

// The files the browser test gives the site as an earlier site's save.
TEST(SavePages, TheBrowserTestsEarlierSaveReadsLevelSevenAndItsWalNine) {
  const std::string dir = std::string(UC_TEST_DATA) + "/save/";
  const auto lv = [](const std::vector<PageRow>& rows) {
    const auto all = byKey(rows);
    EXPECT_EQ(all.at({0, "sound"}).bytes, "off");
    return all.at({1, "lv"}).i;
  };
  EXPECT_EQ(lv(readSavePages(readBytes(dir + "old_site_lv7.sqlite3"), "")), 7);
  const std::string db = readBytes(dir + "old_site_wal.sqlite3");
  EXPECT_EQ(lv(readSavePages(db, "")), 7);
  EXPECT_EQ(lv(readSavePages(db, readBytes(dir + "old_site_wal.sqlite3-wal"))), 9);
}

TEST_F(SavePagesTest, DamagedBytesGiveOnlyRowsThatWereThere) {
  {
    SaveFile s(file());
    for (int i = 0; i < 60; ++i) s.setInt("k" + std::to_string(i), i);
    s.setTexts("g/name", std::vector<std::string>{std::string(9000, 'y')});
  }
  const std::string db = readBytes(file());
  const auto good = byKey(readSavePages(db, ""));
  ASSERT_EQ(good.size(), 61u);
  EXPECT_TRUE(readSavePages("", "").empty());
  EXPECT_TRUE(readSavePages(db.substr(0, 99), "").empty());
  EXPECT_TRUE(readSavePages(std::string(8192, '\xff'), std::string(8192, '\xff')).empty());
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string bad = db;
    for (int k = 0; k < 1 + round % 4; ++k)
      bad[rng() % bad.size()] = static_cast<char>(rng());
    if (round % 5 == 0) bad.resize(rng() % bad.size());
    for (const auto& [key, cell] : byKey(readSavePages(bad, ""))) {
      ASSERT_TRUE(good.count(key)) << key.second;
      EXPECT_EQ(good.at(key).bytes, cell.bytes);
      EXPECT_EQ(good.at(key).i, cell.i);
    }
  }
}

}  // namespace
}  // namespace uc
