// The save file: typed values (int, float, text and arrays of each) and string
// preferences under text keys, in one SQLite database. Every setter has made its
// write durable when it returns, or the value is held in memory, read back for the
// rest of the run and written again at the next write and when the file closes.
// A key holds one value of one kind; a read of another kind finds nothing. Every
// stored value carries a checksum; one that fails it reads as absent. A damaged
// file is kept aside under a new name and what can still be read of it is carried
// into a new one; a foreign file is kept aside untouched, a newer version's file is
// read and never written. A file removed or replaced while open is made again with
// every value at the next write. One process owns a save folder at a time. Failures
// are logged, never thrown. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3_stmt;

namespace uc {

class SaveFile {
 public:
  static constexpr const char* kFileName = "save.sqlite3";
  // Held while a process owns the folder.
  static constexpr const char* kLockName = "save.lock";

  // Opens the database file. When there is none, its folder is made and checked to
  // take one, and the file is made at the first write; reads until then find nothing.
  explicit SaveFile(std::filesystem::path file);
  // A store that lives in memory only.
  SaveFile();
  // Writes what is still held, then closes.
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
  // A value that did not is held and read back, and written again later. Inside a
  // group, the value waits for the group's end and the setter returns true.
  bool setInt(std::string_view key, std::int32_t value);
  bool setFloat(std::string_view key, float value);
  bool setText(std::string_view key, std::string_view value);
  bool setInts(std::string_view key, std::span<const std::int32_t> values);
  bool setFloats(std::string_view key, std::span<const float> values);
  bool setTexts(std::string_view key, std::span<const std::string> values);

  // String preferences, a namespace of their own.
  std::optional<std::string> getPref(std::string_view key);
  bool setPref(std::string_view key, std::string_view value);

  // Writes made between beginGroup and the matching endGroup reach the disk in one
  // transaction: all of them or none. endGroup returns whether they did.
  void beginGroup();
  bool endGroup();
  // Writes what earlier writes could not; whether nothing is held any more.
  bool flush();
  // Whether some value is held in memory only: the disk has refused it so far.
  bool unsaved() const { return !pending_.empty(); }
  // Whether the key's last value is held in memory only (refused, or waiting for its
  // group's end): false once the disk holds it.
  bool held(std::string_view key) const;
  // False from the moment progress could not be saved (a refused write, a read-only or
  // unopenable file) until a write reaches the disk again: one outage.
  bool canSave() const { return !failing_; }
  // Another process owns the save folder: nothing of it was read, nothing is written.
  bool inUseElsewhere() const { return inUseElsewhere_; }
  // The file was written by a newer version of the game: it is read where its layout
  // allows and never written (canSave() is false for the run).
  bool fromNewerVersion() const { return newer_; }

  // Whether another process owns the folder now (the folder's lock is held), told
  // without opening anything or logging.
  static bool ownedElsewhere(const std::filesystem::path& dir);

  // Called when an outage begins (progress cannot be saved), with the log line: once
  // per outage, every outage of the run.
  static void onCannotSave(std::function<void(const std::string&)> fn);
  // Called before each step of a repair that changes the folder outside SQLite (a copy,
  // a rename, a removal, a folder sync), named; for the fault harness, which stops the
  // process at each of them.
  static void onRepairStep(std::function<void(const char*)> fn);

  // The process-wide save file, opened on first use in directory().
  static SaveFile& shared();
  // Points the shared file at a folder (empty: back to the default); the file in use
  // is closed, and the next shared() opens the one there.
  static void setDirectory(std::filesystem::path dir);
  // The folder set above, else $UC_SAVE_DIR, else $XDG_DATA_HOME/<app>, else
  // ~/.local/share/<app>; empty when none can be found.
  static std::filesystem::path directory();
  // The app whose folder directory() names (until set: undercover); the file in use is
  // closed when it changes.
  static void setAppName(std::string app);
  // The SQLite VFS that files opened from now on use (empty: the default). For tests
  // that inject disk faults.
  static void useVfs(std::string name);

  enum class Kind : int { Int = 1, Float = 2, Text = 3, Ints = 4, Floats = 5, Texts = 6 };
  // The open database and a stored cell, defined in the source only.
  struct Db;
  struct Cell;

 private:
  // A value not yet on the disk: a preference (kind 0) or a typed value.
  struct Held {
    int kind = 0;
    std::shared_ptr<const Cell> cell;
  };
  using HeldKey = std::pair<bool, std::string>;  // (preference, key)

  bool openFile();
  // Opens what the path names, making the file when absent (at the first write, when
  // `waitForWrite` and nothing there means a file), and tells what fails; false when
  // nothing can be read or written there.
  bool openPath(bool waitForWrite);
  // The first write (or a read that finds a file put there meanwhile) before any file
  // was opened: the file is made, or the one there opened as at start.
  void openLate(std::string& why);
  // A read with no file open tries it again; before the first write it opens only a
  // file put there meanwhile, and makes none.
  void openForRead();
  // The folder is made again when gone and its lock taken again; false (with why)
  // when another process owns it now.
  bool folderAgain(std::string& why);
  // A new file at the path, opened; false (with why) when it cannot be.
  bool makeFresh(std::string& why);
  void openMemory();
  // Keeps a damaged or foreign file aside; a damaged one's readable values are
  // carried into the new file.
  void setAside(const std::string& reason, bool foreign);
  // Rescues what can be read of a damaged file (the save, or one set aside already)
  // into a new one, which replaces the save once it is whole on the disk.
  void repair(const std::filesystem::path& from, const std::string& reason);
  // Finishes, at start, a repair a stop cut short; true when the file is open.
  bool finishRepair();
  void replaceDamaged(const std::string& reason);
  // Opens the file again after it could not be opened or written; whether it now is.
  bool reopen();
  // Whether the path no longer names the open file (removed, or another put there).
  bool fileGone() const;
  // Makes the folder and file again with every value the open one holds and every
  // held one, and says so; false (with why) when it cannot.
  bool remake(std::string& why);
  std::optional<Cell> read(std::string_view key, Kind kind);
  bool write(bool pref, std::string_view key, int kind, Cell cell);
  // One transaction with every held value.
  bool writeHeld(std::string& why, bool& damaged);
  // Folds the WAL into the file and cuts it to nothing, giving its space back; whether
  // it was folded in.
  bool checkpoint();
  void cannotSave(const std::string& why);

  std::filesystem::path file_;
  std::unique_ptr<Db> db_;
  std::map<HeldKey, Held, std::less<>> pending_;
  int groupDepth_ = 0;
  bool readOnly_ = false;
  bool failing_ = false;
  bool told_ = false;
  bool inUseElsewhere_ = false;
  bool newer_ = false;
  // No file yet: reads find nothing, the first write makes it.
  bool unmade_ = false;
  std::string lockKey_;
};

}  // namespace uc
