#include "rar/volume_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/letter_case.h"

namespace installer::rar {
namespace {

// The block read ahead for small reads; a read of at least half of it goes
// to the file directly.
constexpr std::size_t kAheadBlock = 16 << 10;

}  // namespace

VolumeFile::~VolumeFile() { Close(); }

bool VolumeFile::Open(const std::string& given_name) {
  Close();
  // Only a regular file is opened: a FIFO or a device in a volume's place
  // could block the open or the reads for good. The file is looked at before
  // the open, opened without waiting, and looked at again through the
  // descriptor, in case another file was put under the name in between.
  // Volumes made where names ignore letter case may be named in any case:
  // a name that does not lead to a file as given is looked for so.
  std::string name = given_name;
  struct stat before;
  if (stat(name.c_str(), &before) != 0) {
    const int error = errno;
    name = platform::MatchLetterCase(given_name);
    if (name == given_name) {
      errno = error;
      return false;
    }
    if (stat(name.c_str(), &before) != 0) return false;
  }
  if (!S_ISREG(before.st_mode)) {
    errno = S_ISDIR(before.st_mode) ? EISDIR : ENXIO;
    return false;
  }
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int e = errno;
    close(fd);
    errno = e;
    return false;
  }
  if (!S_ISREG(st.st_mode) || st.st_dev != before.st_dev || st.st_ino != before.st_ino) {
    close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    return false;
  }
  fd_ = fd;
  size_ = st.st_size;
  return true;
}

void VolumeFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  size_ = 0;
  ahead_size_ = 0;
}

std::ptrdiff_t VolumeFile::ReadSomeAt(std::int64_t offset, void* buffer, std::size_t size) const {
  if (fd_ < 0 || offset < 0) return -1;
  if (size >= kAheadBlock / 2) return ReadFromFile(offset, buffer, size);
  if (offset < ahead_at_ || offset >= ahead_at_ + static_cast<std::int64_t>(ahead_size_)) {
    if (!ahead_) {
      ahead_.reset(new (std::nothrow) std::uint8_t[kAheadBlock]);
      if (!ahead_) return ReadFromFile(offset, buffer, size);
    }
    ahead_size_ = 0;
    const std::ptrdiff_t n = ReadFromFile(offset, ahead_.get(), kAheadBlock);
    if (n <= 0) return n;
    ahead_at_ = offset;
    ahead_size_ = static_cast<std::size_t>(n);
  }
  const std::size_t skip = static_cast<std::size_t>(offset - ahead_at_);
  const std::size_t count = std::min(size, ahead_size_ - skip);
  std::memcpy(buffer, ahead_.get() + skip, count);
  return static_cast<std::ptrdiff_t>(count);
}

std::ptrdiff_t VolumeFile::ReadFromFile(std::int64_t offset, void* buffer, std::size_t size) const {
  for (;;) {
    ssize_t n = pread(fd_, buffer, size, offset);
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

ReadResult VolumeFile::ReadAt(std::int64_t offset, void* buffer, std::size_t size) const {
  auto* p = static_cast<char*>(buffer);
  while (size > 0) {
    std::ptrdiff_t n = ReadSomeAt(offset, p, size);
    if (n < 0) return ReadResult::kFailed;
    if (n == 0) return ReadResult::kShort;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return ReadResult::kOk;
}

}  // namespace installer::rar
