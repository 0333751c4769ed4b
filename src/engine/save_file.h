// The save file: typed values (int, float, text and arrays of each) and string
// preferences under text keys, in one SQLite database. Every setter has made its
// write durable when it returns. A key holds one value of one kind; a read of
// another kind finds nothing. A damaged file is reported, kept aside under a new
// name, and replaced by an empty one; when no file can be used at all, the values
// live in memory for the run. Failures are logged, never thrown. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace uc {

class SaveFile {
 public:
  static constexpr const char* kFileName = "save.sqlite3";

  // Opens the database file, creating it (and its folder) when absent.
  explicit SaveFile(std::filesystem::path file);
  // A store that lives in memory only.
  SaveFile();
  ~SaveFile();
  SaveFile(const SaveFile&) = delete;
  SaveFile& operator=(const SaveFile&) = delete;

  // The file in use; empty when the values live in memory.
  const std::filesystem::path& file() const { return file_; }

  std::optional<std::int32_t> getInt(std::string_view key);
  std::optional<float> getFloat(std::string_view key);
  std::optional<std::string> getText(std::string_view key);
  std::optional<std::vector<std::int32_t>> getInts(std::string_view key);
  std::optional<std::vector<float>> getFloats(std::string_view key);
  std::optional<std::vector<std::string>> getTexts(std::string_view key);
  // Whether the key holds a value of any kind.
  bool has(std::string_view key);

  // Each returns whether the value reached the disk (or memory, for a memory store).
  bool setInt(std::string_view key, std::int32_t value);
  bool setFloat(std::string_view key, float value);
  bool setText(std::string_view key, std::string_view value);
  bool setInts(std::string_view key, std::span<const std::int32_t> values);
  bool setFloats(std::string_view key, std::span<const float> values);
  bool setTexts(std::string_view key, std::span<const std::string> values);

  // String preferences, a namespace of their own.
  std::optional<std::string> getPref(std::string_view key);
  bool setPref(std::string_view key, std::string_view value);

  // The process-wide save file, opened on first use in directory().
  static SaveFile& shared();
  // Points the shared file at a folder (empty: back to the default); the file in use
  // is closed, and the next shared() opens the one there.
  static void setDirectory(std::filesystem::path dir);
  // The folder set above, else $UC_SAVE_DIR, else $XDG_DATA_HOME/undercover, else
  // ~/.local/share/undercover; empty when none can be found.
  static std::filesystem::path directory();

  enum class Kind : int { Int = 1, Float = 2, Text = 3, Ints = 4, Floats = 5, Texts = 6 };
  // The open database, defined in the source only.
  struct Db;

 private:
  struct Cell;
  bool openFile();
  void openMemory();
  // Keeps a damaged file aside and starts an empty one in its place.
  void replaceDamaged(const std::string& reason);
  // Runs one statement: the key is bound first, `bind` binds the rest, `onRow`
  // reads a row. A damaged file is replaced and the statement tried once more;
  // other faults are logged. Returns whether the statement ran.
  template <class Bind, class OnRow>
  bool run(sqlite3_stmt* Db::*which, std::string_view what, std::string_view key, Bind&& bind,
           OnRow&& onRow);
  std::optional<Cell> read(std::string_view key, Kind kind);
  bool write(std::string_view key, Kind kind, const Cell& cell);

  std::filesystem::path file_;
  std::unique_ptr<Db> db_;
};

}  // namespace uc
