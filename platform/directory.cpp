#include "platform/directory.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "platform/system_error.h"

namespace installer::platform {

namespace {

std::mutex& MemoryMutex() {
  static std::mutex mutex;
  return mutex;
}

// The folder last current on each file system, by st_dev.
std::map<dev_t, std::string>& Memory() {
  static std::map<dev_t, std::string> memory;
  return memory;
}

// True when `path` is `root` or lies below it, compared as texts.
bool IsAtOrBelow(const std::string& path, const std::string& root) {
  std::string prefix = root;
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  if (prefix == "/") return !path.empty() && path.front() == '/';
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  return path.size() == prefix.size() || path[prefix.size()] == '/';
}

// `path` is a folder on the file system `device` and below `root`.
bool IsFolderOnDrive(const std::string& path, dev_t device, const std::string& root) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_dev == device && IsAtOrBelow(path, root);
}

// Records the current directory as the folder last current on its file system.
void RememberCurrentFolder() {
  struct stat st {};
  const std::string current = CurrentDirectory();
  if (current.empty() || stat(".", &st) != 0) return;
  std::lock_guard<std::mutex> lock(MemoryMutex());
  Memory()[st.st_dev] = current;
}

}  // namespace

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

int ChangeDirectory(const std::string& path) {
  // The folder being left stays the one to come back to on its file system,
  // also when it was current since the start, before any change.
  RememberCurrentFolder();
  if (chdir(path.c_str()) != 0) {
    const int error = errno;
    if (error == ENOTDIR) {
      // Windows tells a path through a file (3) from entering a file (267).
      struct stat st {};
      if (stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return syserr::kDirectoryNameInvalid;
    }
    return syserr::FromErrnoForPath(error, path);
  }
  RememberCurrentFolder();
  return 0;
}

int CreateDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) != 0) return syserr::FromErrnoForPath(errno, path);
  return 0;
}

std::string FolderToEnterOnDrive(const std::string& drive_root) {
  struct stat root {};
  if (stat(drive_root.c_str(), &root) != 0) return drive_root;
  const std::string current = CurrentDirectory();
  if (IsFolderOnDrive(current, root.st_dev, drive_root)) return current;
  std::string remembered;
  {
    std::lock_guard<std::mutex> lock(MemoryMutex());
    const auto found = Memory().find(root.st_dev);
    if (found != Memory().end()) remembered = found->second;
  }
  if (IsFolderOnDrive(remembered, root.st_dev, drive_root)) return remembered;
  return drive_root;
}

}  // namespace installer::platform
