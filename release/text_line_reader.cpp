#include "release/text_line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/failures.h"
#include "platform/system_error.h"

namespace installer {

namespace {

constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kSUB = 26;

}  // namespace

TextLineReader::~TextLineReader() {
  if (fd_ >= 0) ::close(fd_);
}

void TextLineReader::Open(const std::string& name) {
  if (fd_ >= 0) {  // reopening: the old file is released first
    ::close(fd_);
    fd_ = -1;
  }
  const std::string cut = name.substr(0, kMaxNameLength);
  // O_NONBLOCK only for the open itself, so that a FIFO without a writer
  // cannot hold the program; it is cleared again below.
  int fd;
  do {
    fd = ::open(cut.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw EInOutError(syserr::FromErrnoForPath(errno, cut));

  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throw EInOutError(syserr::FromErrno(error));
  }
  if (S_ISDIR(st.st_mode)) {  // Linux opens a folder for reading; Windows refuses
    ::close(fd);
    throw EInOutError(syserr::kAccessDenied);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

  fd_ = fd;
  block_.resize(kBlockSize);
  pos_ = 0;
  len_ = 0;
  sub_ = false;
}

void TextLineReader::RequireOpen() const {
  if (fd_ < 0) throw EInOutError(kFileNotOpen);
}

bool TextLineReader::Fill() {
  if (pos_ < len_) return true;
  // At the physical end the system is asked again on every call, as the
  // original run-time does; nothing already read is ever read again.
  ssize_t n;
  do {
    n = ::read(fd_, block_.data(), block_.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) throw EInOutError(syserr::FromErrno(errno));
  pos_ = 0;
  len_ = static_cast<std::size_t>(n);
  return n > 0;
}

std::string TextLineReader::ReadLine() {
  RequireOpen();
  std::string line;
  if (sub_) return line;
  while (Fill()) {
    const char* begin = block_.data() + pos_;
    const char* end = block_.data() + len_;
    const char* stop = begin;
    while (stop != end && *stop != kCR && *stop != kSUB) ++stop;
    line.append(begin, stop);
    pos_ += static_cast<std::size_t>(stop - begin);
    if (stop == end) continue;  // the line goes on in the next block
    if (*stop == kSUB) {        // the end of the data, for ever; not taken
      sub_ = true;
      return line;
    }
    ++pos_;  // the CR
    if (Fill() && block_[pos_] == kLF) ++pos_;
    return line;
  }
  return line;  // the physical end: the last line without a line end, or ""
}

bool TextLineReader::AtEnd() {
  RequireOpen();
  if (sub_) return true;
  if (!Fill()) return true;
  if (block_[pos_] == kSUB) {
    sub_ = true;
    return true;
  }
  return false;
}

void TextLineReader::Close() {
  RequireOpen();
  const int fd = fd_;
  fd_ = -1;
  std::vector<char>().swap(block_);
  pos_ = len_ = 0;
  sub_ = false;
  // The descriptor is released even when close() reports a failure; EINTR
  // after the release is no failure of ours.
  if (::close(fd) != 0 && errno != EINTR) throw EInOutError(syserr::FromErrno(errno));
}

}  // namespace installer
