#include "fuzz/scratch_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// root/arc and root/up1/up2/up3/dest: the destination is four levels below root.
constexpr const char* kNesting[] = {"up1", "up2", "up3", "dest"};

// The user's folder in the destination: a name the seeds' archives use, an
// unusual mode and an old time, so that any change shows.
constexpr const char* kUsersFolder = "data";
constexpr mode_t kUsersMode = 0751;
constexpr std::time_t kUsersTime = 1000000000;

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename());
  return names;
}

[[noreturn]] void WrittenOutside(const fs::path& where, const std::set<std::string>& names) {
  std::fprintf(stderr, "written outside the destination, in %s:", where.c_str());
  for (const std::string& name : names) std::fprintf(stderr, " %s", name.c_str());
  std::fprintf(stderr, "\n");
  std::abort();
}

void Empty(const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    // Whatever was extracted may have taken away write permission.
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow,
                    error);
    fs::remove_all(entry.path(), error);
  }
}

}  // namespace

ScratchFolder::ScratchFolder() {
  char pattern[] = "/tmp/installer_fuzz_XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  root_ = pattern;
  fs::create_directory(fs::path(root_) / "arc");
  fs::path inner = root_;
  for (const char* level : kNesting) inner /= level;
  fs::create_directories(inner);
  destination_ = inner;
  start_directory_ = fs::current_path();
}

void ScratchFolder::Enter() {
  fs::current_path(destination_);
  const std::string users = destination_ + "/" + kUsersFolder;
  std::error_code error;
  fs::remove_all(users, error);
  if (mkdir(users.c_str(), kUsersMode) != 0 || chmod(users.c_str(), kUsersMode) != 0) std::abort();
  timespec times[2] = {{kUsersTime, 0}, {kUsersTime, 0}};
  struct stat st;
  if (utimensat(AT_FDCWD, users.c_str(), times, 0) != 0 || stat(users.c_str(), &st) != 0) std::abort();
  users_mode_ = st.st_mode;
  users_owner_ = st.st_uid;
  users_group_ = st.st_gid;
  entered_ = std::time(nullptr);
}

ScratchFolder::~ScratchFolder() {
  std::error_code error;
  fs::current_path(start_directory_, error);
  fs::remove_all(root_, error);
}

std::string ScratchFolder::WriteInput(const std::string& name, const std::string& bytes) {
  std::ofstream(fs::path(root_) / "arc" / name, std::ios::binary) << bytes;
  inputs_.push_back(name);
  return "../../../../arc/" + name;
}

void ScratchFolder::WriteHere(const std::string& name, const std::string& bytes) {
  std::ofstream(fs::path(destination_) / name, std::ios::binary) << bytes;
}

void ScratchFolder::CheckAndClear() {
  fs::current_path(start_directory_);
  fs::path folder = root_;
  std::set<std::string> expected = {"arc", kNesting[0]};
  for (std::size_t level = 0;; ++level) {
    if (Names(folder) != expected) WrittenOutside(folder, Names(folder));
    if (level + 1 == std::size(kNesting)) break;
    folder /= kNesting[level];
    expected = {kNesting[level + 1]};
  }
  // The user's folder: as it was, but for the time the system gives a folder
  // that gets new names (now, never earlier than the input began).
  const std::string users = destination_ + "/" + kUsersFolder;
  struct stat st;
  if (lstat(users.c_str(), &st) != 0 || st.st_mode != users_mode_ || st.st_uid != users_owner_ ||
      st.st_gid != users_group_ || (st.st_mtime != kUsersTime && st.st_mtime + 1 < entered_)) {
    std::fprintf(stderr, "the user's folder %s was changed\n", users.c_str());
    std::abort();
  }
  const fs::path arc = fs::path(root_) / "arc";
  if (Names(arc) != std::set<std::string>(inputs_.begin(), inputs_.end())) WrittenOutside(arc, Names(arc));
  Empty(arc);
  Empty(destination_);
  inputs_.clear();
}

}  // namespace fuzz
