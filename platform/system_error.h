// The one place where the system's own errors become the program's system
// error codes, the numbering that every message table of the program uses.
#pragma once

namespace installer::syserr {

inline constexpr int kSuccess = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kWriteProtect = 19;
inline constexpr int kNotReady = 21;
inline constexpr int kReadFault = 30;
inline constexpr int kSharingViolation = 32;
inline constexpr int kDiskFull = 112;
inline constexpr int kInvalidName = 123;
inline constexpr int kAlreadyExists = 183;
inline constexpr int kFilenameTooLong = 206;

// Translates an errno value into the program's system error code.
int FromErrno(int errno_value);

}  // namespace installer::syserr
