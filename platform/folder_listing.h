// The subfolders of a folder, as the destination window's folder list shows
// them below the current folder.
#pragma once

#include <string>
#include <vector>

namespace installer::platform {

// The names of the subfolders of dir, sorted alphabetically without regard to
// case (ASCII letters folded; names equal when folded keep byte order, so the
// order is the same on every run). Hidden folders (names starting with "."),
// and with them "." and "..", are left out. A symbolic link counts as a
// subfolder when it leads to a folder, as a shell listing shows it; a broken
// link, or one to a file, does not. Entries that vanish while the folder is
// read are passed over.
//
// error_code (may be null) receives 0, or the program's system error code when
// the folder cannot be read (an empty dir names no folder: path not found); the list is then empty, or holds what was read
// before the failure.
std::vector<std::string> ListSubfolders(const std::string& dir, int* error_code);

// The order of the list: true when a comes before b.
bool FolderNameLess(const std::string& a, const std::string& b);

}  // namespace installer::platform
