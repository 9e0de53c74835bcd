#include "rar/entry_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

#include "rar/crc32.h"

namespace installer::rar {
namespace {

constexpr std::size_t kCopyBlock = 1 << 16;

std::atomic<unsigned> temporary_counter{0};

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void StoredTimes(const EntryHeader& entry, timespec times[2]) {
  if (!entry.has_mtime) {
    times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
    times[0].tv_sec = times[1].tv_sec = 0;
    return;
  }
  times[1].tv_sec = static_cast<time_t>(entry.mtime);
  times[1].tv_nsec = static_cast<long>(entry.mtime_nsec);
  times[0] = times[1];
}

// The key under which the run remembers the first `count` parts of `place`:
// the base, a NUL (no base holds one) and the parts joined by "/" (no judged
// part holds either).
std::string PlaceKey(const Place& place, std::size_t count) {
  std::string key = place.base;
  key += '\0';
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) key += '/';
    key += place.parts[i];
  }
  return key;
}

Place FromKey(const std::string& key) {
  Place place;
  std::size_t nul = key.find('\0');
  place.base = key.substr(0, nul);
  std::string_view rest = std::string_view(key).substr(nul + 1);
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    place.parts.emplace_back(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return place;
}

std::uint32_t ReadUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return static_cast<std::uint32_t>(mask);
}

// Adds `size` bytes to what a hard link's or copy's data is found to be.
void Account(DataCheck& found, const void* data, std::size_t size) {
  found.size += size;
  found.crc = Crc32(found.crc, data, size);
}

bool SameData(const DataCheck& a, const DataCheck& b) { return a.size == b.size && a.crc == b.crc; }

// What the regular file `name` in `dir` holds, read to its end; false if it
// cannot be read (a link or folder in its place included).
bool ReadBack(int dir, const std::string& name, DataCheck& found) {
  int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::vector<char> buffer(ok ? kCopyBlock : 0);
  while (ok) {
    ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    Account(found, buffer.data(), static_cast<std::size_t>(n));
  }
  int saved = errno;
  close(fd);
  errno = saved;
  return ok;
}

}  // namespace

EntryWriter::EntryWriter() = default;

EntryWriter::~EntryWriter() { Abort(); }

std::uint32_t EntryWriter::Permissions(std::uint32_t mode) {
  if (!umask_read_) {
    umask_ = ReadUmask();
    umask_read_ = true;
  }
  return mode & 0777 & ~umask_;
}

WriteResult EntryWriter::Fail(WriteResult result) {
  if (errno_ == 0) errno_ = errno;
  return result;
}

int EntryWriter::EnterFolders(const Place& place, std::size_t count, bool create) {
  int dir = open(place.base.empty() ? "." : place.base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    errno_ = errno;
    return -1;
  }
  std::string key = PlaceKey(place, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const char* part = place.parts[i].c_str();
    if (i > 0) key += '/';
    key += place.parts[i];
    int next = openat(dir, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      if (mkdirat(dir, part, 0755) == 0) {
        made_folders_.try_emplace(key);
      } else if (errno != EEXIST) {
        errno_ = errno;
        close(dir);
        return -1;
      }
      next = openat(dir, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      // A link that the run did not make is the user's: followed, to a folder.
      int error = errno;
      struct stat st;
      if (made_links_.count(key) == 0 && fstatat(dir, part, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode)) {
        next = openat(dir, part, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        error = errno;
      }
      if (next < 0) {
        errno_ = error;
        close(dir);
        return -1;
      }
    }
    close(dir);
    dir = next;
  }
  return dir;
}

int EntryWriter::EnterParent(const Place& place, bool create) {
  if (place.parts.empty()) {
    errno_ = EISDIR;
    return -1;
  }
  return EnterFolders(place, place.parts.size() - 1, create);
}

int EntryWriter::NewTemporary(int dir, std::string& name, bool for_file) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    name = ".rar-" + std::to_string(getpid()) + "-" + std::to_string(temporary_counter++) + ".part";
    if (!for_file) return 0;
    int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

WriteResult EntryWriter::MoveIntoPlace(int dir, const std::string& temporary, const std::string& last) {
  // A folder under the name stays: nothing replaces it.
  struct stat st;
  if (fstatat(dir, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
    errno_ = EISDIR;
    unlinkat(dir, temporary.c_str(), 0);
    return WriteResult::kCreateFailed;
  }
  if (renameat(dir, temporary.c_str(), dir, last.c_str()) != 0) {
    errno_ = errno;
    unlinkat(dir, temporary.c_str(), 0);
    return WriteResult::kCreateFailed;
  }
  return WriteResult::kOk;
}

WriteResult EntryWriter::Begin(const Place& place) {
  Abort();
  errno_ = 0;
  dir_ = EnterParent(place, true);
  if (dir_ < 0) return WriteResult::kCreateFailed;
  last_ = place.parts.back();
  struct stat st;
  if (fstatat(dir_, last_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
    errno_ = EISDIR;
    CloseFd(dir_);
    return WriteResult::kCreateFailed;
  }
  file_ = NewTemporary(dir_, temporary_, true);
  if (file_ < 0) {
    errno_ = errno;
    CloseFd(dir_);
    return WriteResult::kCreateFailed;
  }
  return WriteResult::kOk;
}

WriteResult EntryWriter::Write(const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(file_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      errno_ = n < 0 ? errno : ENOSPC;
      return WriteResult::kWriteFailed;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return WriteResult::kOk;
}

WriteResult EntryWriter::Commit(const EntryHeader& entry) {
  timespec times[2];
  StoredTimes(entry, times);
  fchmod(file_, Permissions(entry.mode));
  futimens(file_, times);
  int result = close(file_);
  file_ = -1;
  if (result != 0) {
    errno_ = errno;
    unlinkat(dir_, temporary_.c_str(), 0);
    CloseFd(dir_);
    return WriteResult::kCloseFailed;
  }
  WriteResult moved = MoveIntoPlace(dir_, temporary_, last_);
  CloseFd(dir_);
  temporary_.clear();
  return moved;
}

void EntryWriter::Abort() {
  if (file_ >= 0) {
    CloseFd(file_);
    unlinkat(dir_, temporary_.c_str(), 0);
  }
  CloseFd(dir_);
  temporary_.clear();
}

WriteResult EntryWriter::MakeFolder(const Place& place, const EntryHeader& entry) {
  errno_ = 0;
  int dir = EnterParent(place, true);
  if (dir < 0) return WriteResult::kCreateFailed;
  const std::string& last = place.parts.back();
  std::string key = PlaceKey(place, place.parts.size());
  WriteResult result = WriteResult::kOk;
  bool made = mkdirat(dir, last.c_str(), 0755) == 0;
  if (!made) {
    // Already there: a folder, or the user's link to one, stays as it is.
    int error = errno;
    struct stat st;
    bool folder = error == EEXIST && fstatat(dir, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                  (S_ISDIR(st.st_mode) ||
                   (S_ISLNK(st.st_mode) && made_links_.count(key) == 0 &&
                    fstatat(dir, last.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)));
    if (!folder) {
      errno_ = error == EEXIST ? ENOTDIR : error;
      result = WriteResult::kCreateFailed;
    }
  }
  close(dir);
  // Only a folder the run made takes the stored mode and time; one made on
  // the way to an earlier entry is the run's too. Named again, it is still
  // one record.
  auto found = made_folders_.end();
  if (made) {
    found = made_folders_.try_emplace(std::move(key)).first;
  } else if (result == WriteResult::kOk) {
    found = made_folders_.find(key);
  }
  if (found != made_folders_.end())
    found->second = {true, entry.mode, entry.mtime, entry.mtime_nsec, entry.has_mtime};
  return result;
}

WriteResult EntryWriter::MakeSymlink(const Place& place, const std::string& target,
                                     const EntryHeader& entry) {
  errno_ = 0;
  std::string temporary;
  int dir = EnterParent(place, true);
  if (dir < 0) return WriteResult::kCreateFailed;
  const std::string& last = place.parts.back();
  int made = -1;
  for (int attempt = 0; attempt < 1000 && made != 0; ++attempt) {
    NewTemporary(dir, temporary, false);
    made = symlinkat(target.c_str(), dir, temporary.c_str());
    if (made != 0 && errno != EEXIST) break;
  }
  if (made != 0) {
    errno_ = errno;
    close(dir);
    return WriteResult::kCreateFailed;
  }
  timespec times[2];
  StoredTimes(entry, times);
  utimensat(dir, temporary.c_str(), times, AT_SYMLINK_NOFOLLOW);
  WriteResult result = MoveIntoPlace(dir, temporary, last);
  close(dir);
  if (result == WriteResult::kOk) made_links_.insert(PlaceKey(place, place.parts.size()));
  return result;
}

WriteResult EntryWriter::MakeHardlink(const Place& place, const Place& target, const EntryHeader&,
                                      const DataCheck& source) {
  errno_ = 0;
  int source_dir = EnterParent(target, false);
  if (source_dir < 0) return WriteResult::kCreateFailed;
  const std::string& source_name = target.parts.back();
  std::string temporary;
  int dir = EnterParent(place, true);
  if (dir < 0) {
    close(source_dir);
    return WriteResult::kCreateFailed;
  }
  int made = -1;
  for (int attempt = 0; attempt < 1000 && made != 0; ++attempt) {
    NewTemporary(dir, temporary, false);
    made = linkat(source_dir, source_name.c_str(), dir, temporary.c_str(), 0);
    if (made != 0 && errno != EEXIST) break;
  }
  close(source_dir);
  if (made != 0) {
    errno_ = errno;
    close(dir);
    return WriteResult::kCreateFailed;
  }
  // The new name shares the source's data: what it reads is what stays.
  DataCheck found;
  bool readable = ReadBack(dir, temporary, found);
  if (!readable || !SameData(found, source)) {
    errno_ = readable ? 0 : errno;
    unlinkat(dir, temporary.c_str(), 0);
    close(dir);
    return readable ? WriteResult::kChanged : WriteResult::kCreateFailed;
  }
  WriteResult result = MoveIntoPlace(dir, temporary, place.parts.back());
  close(dir);
  // A hard link to a link is a link: never followed either.
  if (result == WriteResult::kOk) made_links_.insert(PlaceKey(place, place.parts.size()));
  return result;
}

WriteResult EntryWriter::MakeCopy(const Place& place, const Place& target, const EntryHeader& entry,
                                  const DataCheck& source_check) {
  errno_ = 0;
  int source_dir = EnterParent(target, false);
  if (source_dir < 0) return WriteResult::kCreateFailed;
  int source = openat(source_dir, target.parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  close(source_dir);
  if (source < 0) return Fail(WriteResult::kCreateFailed);
  struct stat st;
  if (fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (errno_ == 0) errno_ = EINVAL;
    close(source);
    return WriteResult::kCreateFailed;
  }
  WriteResult result = Begin(place);
  std::vector<char> buffer(kCopyBlock);
  DataCheck found;
  while (result == WriteResult::kOk) {
    ssize_t n = read(source, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result = Fail(WriteResult::kCreateFailed);
    if (n <= 0) break;
    Account(found, buffer.data(), static_cast<std::size_t>(n));
    result = Write(buffer.data(), static_cast<std::size_t>(n));
  }
  close(source);
  if (result == WriteResult::kOk && !SameData(found, source_check)) result = WriteResult::kChanged;
  if (result != WriteResult::kOk) {
    Abort();
    return result;
  }
  return Commit(entry);
}

bool EntryWriter::Close() {
  Abort();
  bool ok = true;
  // Inner folders first (their keys sort after their parents').
  for (auto it = made_folders_.rbegin(); it != made_folders_.rend(); ++it) {
    const MadeFolder& made = it->second;
    if (!made.stored) continue;
    Place place = FromKey(it->first);
    int dir = EnterParent(place, false);
    if (dir < 0) {
      ok = false;
      continue;
    }
    int folder = openat(dir, place.parts.back().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(dir);
    if (folder < 0) {
      ok = false;
      continue;
    }
    timespec times[2];
    EntryHeader e;
    e.has_mtime = made.has_mtime;
    e.mtime = made.mtime;
    e.mtime_nsec = made.mtime_nsec;
    StoredTimes(e, times);
    if (fchmod(folder, Permissions(made.mode)) != 0) ok = false;
    if (futimens(folder, times) != 0) ok = false;
    close(folder);
  }
  made_folders_.clear();
  made_links_.clear();
  return ok;
}

}  // namespace installer::rar
