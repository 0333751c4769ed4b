// One process owns a save folder: the first SaveFile on it takes an exclusive flock on
// the lock file there, kept for the process and shared by its SaveFiles.
#include "engine/save_file_parts.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>

#include "engine/log.h"

namespace fs = std::filesystem;

namespace uc {

using namespace save_detail;

namespace save_detail {

// Each folder is owned by one process; the lock is the open lock file.
struct FolderLock {
  int fd = -1;
  int users = 0;
  pid_t pid = 0;
};

// Never destroyed: the shared file closes at exit, after other statics are gone.
std::map<std::string, FolderLock>& folderLocks() {
  static auto* locks = new std::map<std::string, FolderLock>;
  return *locks;
}

std::string lockKeyOf(const fs::path& dir) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(dir, ec);
  return (ec ? dir : p).string();
}

// False when another process holds the folder. A folder where no lock file can be
// made (read-only) is not locked: nothing can be written there anyway.
bool lockFolder(const std::string& key) {
  FolderLock& l = folderLocks()[key];
  if (l.users > 0 && l.pid == getpid()) {
    ++l.users;
    return true;
  }
  // A lock inherited through fork belongs to the parent.
  if (l.fd >= 0) close(l.fd);
  l = {};
  const int fd =
      open((fs::path(key) / SaveFile::kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  l = {fd, 1, getpid()};
  return true;
}

// After the folder was removed (and made again) while owned: the lock held is on a
// lock file that is gone, so it is taken again on the one there now. False when
// another process has taken it meanwhile.
bool relockFolder(const std::string& key) {
  FolderLock& l = folderLocks()[key];
  const fs::path name = fs::path(key) / SaveFile::kLockName;
  if (const FileId held = idOf(l.fd); held.known && idOf(name.string()) == held) return true;
  const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  if (l.fd >= 0) close(l.fd);
  l = {fd, std::max(l.users, 1), getpid()};
  return true;
}

void unlockFolder(const std::string& key) {
  auto it = folderLocks().find(key);
  if (it == folderLocks().end() || it->second.pid != getpid()) return;
  if (--it->second.users > 0) return;
  if (it->second.fd >= 0) close(it->second.fd);
  folderLocks().erase(it);
}

}  // namespace save_detail

bool SaveFile::ownedElsewhere(const fs::path& dir) {
  const std::string key = lockKeyOf(dir);
  if (!lockFolder(key)) return true;
  unlockFolder(key);
  return false;
}

bool SaveFile::openFile() {
  std::error_code ec;
  const fs::path dir = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
  fs::create_directories(dir, ec);
  const std::string key = lockKeyOf(dir);
  if (!lockFolder(key)) {
    inUseElsewhere_ = true;
    EngineLog::error("save folder " + inQuotes(dir.string()) +
                     " is in use by another process of the game; this one reads and writes "
                     "nothing there");
    return false;
  }
  lockKey_ = key;
  if (finishRepair()) return true;
  return failing_ ? false : openPath(true);
}

bool SaveFile::folderAgain(std::string& why) {
  std::error_code ec;
  fs::create_directories(file_.has_parent_path() ? file_.parent_path() : fs::path("."), ec);
  if (!lockKey_.empty() && !relockFolder(lockKey_)) {
    inUseElsewhere_ = true;
    why = "the folder was removed while in use, and another process of the game owns it now";
    return false;
  }
  return true;
}

}  // namespace uc
