#include "platform/system_error.h"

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

}  // namespace installer::syserr
