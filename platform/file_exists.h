// The file-existence test: a name names an existing file when the first entry
// a search finds is no folder and dates from 1980 to 2107. Used by the viewer and the registry import.
#pragma once

#include <string>

namespace installer::platform {

// True when `name` names an existing file: `name` is taken relative to the
// current directory unless it begins with "/"; a search of its folder finds
// an entry; the first entry found is not a folder; and the entry's last-change
// time (mtime) converts to a local date in the DOS date range, the years 1980
// to 2107. Anything else, an empty name included, counts as missing.
//
// The search, as Windows' FindFirstFile does it:
// - Only the last component is searched with wildcards: "*" (any run of
//   bytes, also none) and "?" (exactly one byte). "[" and every other byte
//   stand for themselves. Bytes are compared exactly, as the file system
//   compares names. A name whose folder part holds "*" or "?" finds nothing.
// - Without wildcards the search finds the entry of that name, if any.
// - With wildcards the first entry found is the first entry of the folder, in
//   the order in which readdir() returns the folder's entries ("." and ".."
//   included, as Windows includes them), whose name matches the pattern. Only
//   that entry is judged: if it is a folder the name counts as missing, even
//   when a later entry would be a file.
// - Symbolic links are followed: a link to a folder is a folder, a link to a
//   file is judged by that file's time, a dangling link counts as missing.
// - A name ending in "/" (an empty last component) finds nothing.
bool FileExists(const std::string& name);

// Matches `name` against `pattern` by the rules above ("*" and "?" only).
bool MatchesWildcard(const std::string& pattern, const std::string& name);

}  // namespace installer::platform
