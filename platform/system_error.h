// The one place where the system's own errors become the program's system
// error codes, the numbering that every message table of the program uses.
#pragma once

#include <string>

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
// What Windows reports when a file is entered as if it were a folder
// (SetCurrentDirectory on a file: "The directory name is invalid").
inline constexpr int kDirectoryNameInvalid = 267;

// Translates an errno value into the program's system error code.
int FromErrno(int errno_value);

// As FromErrno, for a failure that met the file system object `path`. The
// system reports ENOENT both when the object is missing and when a folder on
// its way is; Windows tells them apart, and so does this: ENOENT becomes
// kPathNotFound (3) when the folder that should hold the object does not exist
// (or is no folder), and kFileNotFound (2) when only the object itself is
// missing. The folder is the path up to its last "/", trailing "/" ignored; a
// path without "/" lies in the current directory, which exists. An empty path
// gives kPathNotFound, as Windows gives for an empty name. Any other errno
// value gives what FromErrno gives.
int FromErrnoForPath(int errno_value, const std::string& path);

}  // namespace installer::syserr
