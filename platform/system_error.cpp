#include "platform/system_error.h"

#include <sys/stat.h>

#include <cerrno>

namespace installer::syserr {

int FromErrno(int errno_value) {
  switch (errno_value) {
    case 0: return kSuccess;
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: return kAccessDenied;
    case ENOMEM: return kNotEnoughMemory;
    case EROFS: return kWriteProtect;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV: return kNotReady;
    case EIO: return kReadFault;
    case EBUSY:
    case ETXTBSY: return kSharingViolation;
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    case EINVAL:
    case EILSEQ: return kInvalidName;
    case EEXIST: return kAlreadyExists;
    case ENAMETOOLONG: return kFilenameTooLong;
    default: return 31;  // a device attached to the system is not functioning
  }
}

int FromErrnoForPath(int errno_value, const std::string& path) {
  if (errno_value != ENOENT) return FromErrno(errno_value);
  if (path.empty()) return kPathNotFound;
  std::string::size_type end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;  // "dir/" names dir
  const std::string::size_type slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return kFileNotFound;  // in the current directory
  const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat st {};
  if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kFileNotFound;
  return kPathNotFound;
}

}  // namespace installer::syserr
