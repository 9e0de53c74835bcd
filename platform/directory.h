// The process's current directory, folder creation, and the memory of the
// folder last current on each "drive".
//
// Windows remembers a current folder per drive letter. Here a drive is a
// mounted file system, told apart by stat().st_dev: ChangeDirectory records
// the folder it starts from and, on success, the new current folder, each for
// its file system, and FolderToEnterOnDrive gives them back.
#pragma once

#include <string>

namespace installer::platform {

// The current directory as the system reports it: a full path without a final
// "/", except the root "/". "" when the system cannot tell (the current
// directory has been removed, for example).
std::string CurrentDirectory();

// Makes `path` (full, or relative to the current directory) the current
// directory. Returns 0, or the program's system error code (system_error.h):
// 2 when the folder does not exist, 3 when the folder above it does not exist,
// 5 when access is denied, 267 when `path` names something that is not a
// folder (what Windows reports for entering a file), and so on. On success the
// folder left and the new current directory are recorded for their file systems.
int ChangeDirectory(const std::string& path);

// Creates the folder `path` with mode 0777 less the umask. Returns 0, or the
// system error code: 183 when it exists already, 3 when the folder above it
// does not exist, 5 when access is denied, and so on.
int CreateDirectory(const std::string& path);

// The folder to enter when the user moves to the drive whose root is
// `drive_root` (a mount point, or any folder on the file system): the folder
// that was last current on that file system during this run, if it is still a
// folder on that file system below `drive_root`; otherwise `drive_root`
// itself. The current directory counts as the last current folder of its own
// file system, so for the drive of the current directory (the start
// directory's, before any change) this is the current directory.
std::string FolderToEnterOnDrive(const std::string& drive_root);

}  // namespace installer::platform
