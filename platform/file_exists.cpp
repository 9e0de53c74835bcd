#include "platform/file_exists.h"

#include <dirent.h>
#include <sys/stat.h>

#include <ctime>
#include <memory>

namespace installer::platform {

namespace {

bool HasWildcard(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

// The entry at `path` is a file whose last-change time lies in the DOS range.
bool IsFileInDosRange(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  std::tm local {};
  const std::time_t mtime = st.st_mtime;
  if (localtime_r(&mtime, &local) == nullptr) return false;
  const long long year = static_cast<long long>(local.tm_year) + 1900;
  return year >= 1980 && year <= 2107;
}

}  // namespace

bool MatchesWildcard(const std::string& pattern, const std::string& name) {
  // Iterative matching with one back-tracking point for the last "*".
  std::size_t p = 0, n = 0;
  std::size_t star = std::string::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool FileExists(const std::string& name) {
  if (name.empty()) return false;
  const std::string::size_type slash = name.rfind('/');
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? std::string()
                             : slash == 0              ? std::string("/")
                                                       : name.substr(0, slash);
  if (last.empty() || HasWildcard(folder)) return false;
  if (!HasWildcard(last)) return IsFileInDosRange(name);

  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
  if (!dir) return false;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string entry_name = entry->d_name;
    if (!MatchesWildcard(last, entry_name)) continue;
    // The first entry found decides.
    const std::string path = folder.empty() ? entry_name
                             : folder == "/" ? "/" + entry_name
                                             : folder + "/" + entry_name;
    return IsFileInDosRange(path);
  }
  return false;
}

}  // namespace installer::platform
