#include "platform/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/system_error.h"

namespace installer::platform {

namespace {

std::string Folded(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// d_type says what the entry is, except for links and file systems that
// leave it open; only those are asked about (following links).
bool IsFolderEntry(int dir_fd, const dirent& entry) {
  switch (entry.d_type) {
    case DT_DIR:
      return true;
    case DT_UNKNOWN:
    case DT_LNK: {
      struct stat st {};
      return fstatat(dir_fd, entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    default:
      return false;
  }
}

}  // namespace

bool FolderNameLess(const std::string& a, const std::string& b) {
  const std::string fa = Folded(a);
  const std::string fb = Folded(b);
  return fa != fb ? fa < fb : a < b;
}

std::vector<std::string> ListSubfolders(const std::string& dir, int* error_code) {
  if (error_code != nullptr) *error_code = syserr::kSuccess;
  if (dir.empty()) {
    if (error_code != nullptr) *error_code = syserr::kPathNotFound;
    return {};
  }
  std::vector<std::pair<std::string, std::string>> keyed;  // folded name, name
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* stream = fd >= 0 ? fdopendir(fd) : nullptr;
  if (stream == nullptr) {
    const int error = errno;
    if (fd >= 0) close(fd);
    if (error_code != nullptr) *error_code = syserr::FromErrno(error);
    return {};
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(stream);
    if (entry == nullptr) {
      if (errno != 0 && error_code != nullptr) *error_code = syserr::FromErrno(errno);
      break;
    }
    if (entry->d_name[0] == '.') continue;  // hidden, "." and ".."
    if (!IsFolderEntry(fd, *entry)) continue;
    std::string name(entry->d_name);
    std::string key = Folded(name);
    keyed.emplace_back(std::move(key), std::move(name));
  }
  closedir(stream);
  std::sort(keyed.begin(), keyed.end());  // folded name first, then the bytes
  std::vector<std::string> names;
  names.reserve(keyed.size());
  for (auto& [key, name] : keyed) names.push_back(std::move(name));
  return names;
}

}  // namespace installer::platform
