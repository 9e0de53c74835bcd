#include "platform/free_space.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <limits>

namespace installer::platform {

std::optional<std::uint64_t> FreeBytes(const std::string& path) {
  if (path.empty()) return std::nullopt;
  struct statvfs info {};
  int rc;
  do {
    rc = statvfs(path.c_str(), &info);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::nullopt;
  const std::uint64_t blocks = info.f_bavail;
  const std::uint64_t size = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  if (size != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / size) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return blocks * size;
}

std::int64_t FreeMegabytes(const std::string& path) {
  const std::optional<std::uint64_t> bytes = FreeBytes(path);
  if (!bytes) return 0;
  return static_cast<std::int64_t>(*bytes / 1000000);
}

}  // namespace installer::platform
