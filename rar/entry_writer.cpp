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

std::uint32_t Permissions(std::uint32_t mode) { return mode & 0777; }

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

EntryWriter::~EntryWriter() { Abort(); }

WriteResult EntryWriter::Fail(WriteResult result) {
  if (errno_ == 0) errno_ = errno;
  return result;
}

int EntryWriter::OpenParent(const Place& place, std::string& last, bool create) {
  int dir = open(place.base.empty() ? "." : place.base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    errno_ = errno;
    return -1;
  }
  std::string_view rest(place.relative);
  for (;;) {
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) break;
    std::string part(rest.substr(0, slash));
    rest.remove_prefix(slash + 1);
    if (part.empty()) continue;
    int next = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      if (mkdirat(dir, part.c_str(), 0755) != 0 && errno != EEXIST) {
        errno_ = errno;
        close(dir);
        return -1;
      }
      next = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      errno_ = errno;
      close(dir);
      return -1;
    }
    close(dir);
    dir = next;
  }
  last = std::string(rest);
  return dir;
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
  dir_ = OpenParent(place, last_, true);
  if (dir_ < 0) return WriteResult::kCreateFailed;
  struct stat st;
  if (last_.empty() ||
      (fstatat(dir_, last_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))) {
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
  std::string last;
  int dir = OpenParent(place, last, true);
  if (dir < 0) return WriteResult::kCreateFailed;
  WriteResult result = WriteResult::kOk;
  if (!last.empty() && mkdirat(dir, last.c_str(), 0755) != 0) {
    struct stat st;
    if (errno != EEXIST || fstatat(dir, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(st.st_mode)) {
      if (errno_ == 0) errno_ = errno == EEXIST ? ENOTDIR : errno;
      result = WriteResult::kCreateFailed;
    }
  }
  close(dir);
  if (result == WriteResult::kOk)
    folders_.push_back({place, entry.mode, entry.mtime, entry.mtime_nsec, entry.has_mtime});
  return result;
}

WriteResult EntryWriter::MakeSymlink(const Place& place, const std::string& target,
                                     const EntryHeader& entry) {
  errno_ = 0;
  std::string last, temporary;
  int dir = OpenParent(place, last, true);
  if (dir < 0) return WriteResult::kCreateFailed;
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
  return result;
}

WriteResult EntryWriter::MakeHardlink(const Place& place, const Place& target, const EntryHeader&,
                                      const DataCheck& source) {
  errno_ = 0;
  std::string source_name;
  int source_dir = OpenParent(target, source_name, false);
  if (source_dir < 0) return WriteResult::kCreateFailed;
  std::string last, temporary;
  int dir = OpenParent(place, last, true);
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
  WriteResult result = MoveIntoPlace(dir, temporary, last);
  close(dir);
  return result;
}

WriteResult EntryWriter::MakeCopy(const Place& place, const Place& target, const EntryHeader& entry,
                                  const DataCheck& source_check) {
  errno_ = 0;
  std::string source_name;
  int source_dir = OpenParent(target, source_name, false);
  if (source_dir < 0) return WriteResult::kCreateFailed;
  int source = openat(source_dir, source_name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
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
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
    std::string last;
    int dir = OpenParent(it->place, last, false);
    if (dir < 0) {
      ok = false;
      continue;
    }
    int folder = last.empty() ? dup(dir)
                              : openat(dir, last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(dir);
    if (folder < 0) {
      ok = false;
      continue;
    }
    timespec times[2];
    EntryHeader e;
    e.has_mtime = it->has_mtime;
    e.mtime = it->mtime;
    e.mtime_nsec = it->mtime_nsec;
    StoredTimes(e, times);
    if (fchmod(folder, Permissions(it->mode)) != 0) ok = false;
    if (futimens(folder, times) != 0) ok = false;
    close(folder);
  }
  folders_.clear();
  return ok;
}

}  // namespace installer::rar
