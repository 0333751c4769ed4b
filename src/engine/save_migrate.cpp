// Files of the earlier layout (user_version 0, no `sum` column) get their checksums
// when first opened; a newer layout is told from the header before any open.
#include "engine/save_file_parts.h"

#include <fstream>
#include <vector>

#include "engine/log.h"

namespace fs = std::filesystem;

namespace uc {

using namespace save_detail;

namespace save_detail {

bool columnMissing(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  sqlite3_finalize(st);
  return rc != SQLITE_OK && std::string(sqlite3_errmsg(db)).rfind("no such column", 0) == 0;
}

int migrate(SaveFile::Db& db, std::string& why) {
  int count = 0;
  auto fail = [&] {
    why = db.error();
    if (!sqlite3_get_autocommit(db.db)) db.exec("ROLLBACK");
    return -1;
  };
  if (db.exec("BEGIN IMMEDIATE") != SQLITE_OK) return fail();
  for (const char* t : {"save_value", "save_pref"}) {
    const std::string table = t;
    const bool typed = table == "save_value";
    if (columnMissing(db.db, ("SELECT sum FROM " + table + " LIMIT 0").c_str()) &&
        db.exec(("ALTER TABLE " + table + " ADD COLUMN sum INTEGER").c_str()) != SQLITE_OK)
      return fail();
    sqlite3_stmt* all = nullptr;
    sqlite3_stmt* upd = nullptr;
    const std::string sel =
        typed ? "SELECT key, kind, value FROM save_value" : "SELECT key, value FROM save_pref";
    if (sqlite3_prepare_v2(db.db, sel.c_str(), -1, &all, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db.db, ("UPDATE " + table + " SET sum = ?2 WHERE key = ?1").c_str(), -1,
                           &upd, nullptr) != SQLITE_OK) {
      sqlite3_finalize(all);
      sqlite3_finalize(upd);
      return fail();
    }
    int rc = SQLITE_ROW;
    std::vector<std::pair<std::string, std::int64_t>> sums;
    while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
      const std::string key = columnBytes(all, 0);
      const int kind = typed ? sqlite3_column_int(all, 1) : 0;
      SaveFile::Cell c = columnCell(all, typed ? 2 : 1);
      sums.emplace_back(key, checksum(kind, key, c));
    }
    sqlite3_finalize(all);
    for (const auto& [key, sum] : sums) {
      sqlite3_reset(upd);
      bindText(upd, 1, key);
      sqlite3_bind_int64(upd, 2, sum);
      if (sqlite3_step(upd) != SQLITE_DONE) rc = SQLITE_ERROR;
    }
    sqlite3_finalize(upd);
    if (rc != SQLITE_DONE) return fail();
    if (typed) count = static_cast<int>(sums.size());
  }
  if (db.exec("PRAGMA user_version = 2") != SQLITE_OK || db.exec("COMMIT") != SQLITE_OK)
    return fail();
  return count;
}

int headerVersion(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[64] = {};
  if (!in.read(head, sizeof head) ||
      std::string_view(head, 16) != std::string_view("SQLite format 3\0", 16))
    return 0;
  const auto b = [&](int i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(head[i]));
  };
  return static_cast<int>(b(60) << 24 | b(61) << 16 | b(62) << 8 | b(63));
}

}  // namespace save_detail

}  // namespace uc
