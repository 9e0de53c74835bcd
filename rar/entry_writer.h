// Writes entries to disk, safely. An entry lands below its base folder at
// the parts its name was judged to (entry_name.h). Every folder on the way is
// entered without following links the run made; a link that stood there
// before the run is the user's and is followed like a folder (it must lead to
// one). A link or file in the way of a folder fails the entry.
//
// A file is written under a temporary name beside its target and moved over
// the target only when it is committed, that is when it arrived whole and its
// check value matched; a file that is given up leaves whatever stood under
// its name exactly as it was. Links are made the same way. Folders the run
// made get their stored times and modes when the writer is closed, after
// their contents; folders that were there before are left as they are.
// Stored modes go through the process's umask, and are the ordinary
// permissions only: no set-user, set-group or sticky bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "rar/entry_header.h"

namespace installer::rar {

// kChanged: a hard link's or copy's source no longer holds the data it was
// extracted with.
enum class WriteResult { kOk, kCreateFailed, kWriteFailed, kCloseFailed, kChanged };

// Where an entry goes: below `base` (a folder as given, links in it followed;
// empty for the current directory), at `parts`, the judged parts of its name.
struct Place {
  std::string base;
  std::vector<std::string> parts;
};

class EntryWriter {
 public:
  EntryWriter();
  ~EntryWriter();
  EntryWriter(const EntryWriter&) = delete;
  EntryWriter& operator=(const EntryWriter&) = delete;

  // A file: Begin, Write as the data comes, then Commit or Abort.
  WriteResult Begin(const Place& place);
  WriteResult Write(const void* data, std::size_t size);
  WriteResult Commit(const EntryHeader& entry);
  void Abort();

  WriteResult MakeFolder(const Place& place, const EntryHeader& entry);
  // A symbolic link to `target`, which the caller has judged to stay inside.
  WriteResult MakeSymlink(const Place& place, const std::string& target, const EntryHeader& entry);
  // A hard link to the file at `target`, or a copy of it, put in place only
  // if what it holds is still `source` (read back through the new name).
  WriteResult MakeHardlink(const Place& place, const Place& target, const EntryHeader& entry,
                           const DataCheck& source);
  WriteResult MakeCopy(const Place& place, const Place& target, const EntryHeader& entry,
                       const DataCheck& source);

  // Gives the folders the run made their stored times and modes; false if
  // that failed.
  bool Close();

  // The system error of the last failure (0 if none).
  int LastErrno() const { return errno_; }

 private:
  // Enters the first `count` parts of `place`, making missing folders when
  // `create`. Returns the folder's descriptor, or -1 with errno_ set.
  int EnterFolders(const Place& place, std::size_t count, bool create);
  // The folder that holds `place`'s last part; -1 when there is none.
  int EnterParent(const Place& place, bool create);
  int NewTemporary(int dir, std::string& name, bool for_file);
  WriteResult Fail(WriteResult result);
  WriteResult MoveIntoPlace(int dir, const std::string& temporary, const std::string& last);
  std::uint32_t Permissions(std::uint32_t mode);

  int dir_ = -1;   // the folder of the file being written
  int file_ = -1;  // the temporary file
  std::string temporary_, last_;
  int errno_ = 0;
  // The process's, read once when the writer first sets a mode (two system
  // calls that testing or listing an archive need not make).
  std::uint32_t umask_ = 022;
  bool umask_read_ = false;

  // What the run made, keyed by base and judged parts (PlaceKey): the
  // folders, with the stored mode and time of those a folder entry named,
  // and the links, which are never followed.
  struct MadeFolder {
    bool stored = false;  // a folder entry named it: mode and time below
    std::uint32_t mode = 0;
    std::int64_t mtime = 0;
    std::uint32_t mtime_nsec = 0;
    bool has_mtime = false;
  };
  std::map<std::string, MadeFolder> made_folders_;
  std::unordered_set<std::string> made_links_;
};

}  // namespace installer::rar
