// Writes entries to disk, safely. An entry lands below its base folder
// whatever its stored name says (the binding makes names safe first), and
// never through a symbolic link: every folder on the way is entered without
// following links, and a link or file in the way of a folder fails the entry.
//
// A file is written under a temporary name beside its target and moved over
// the target only when it is committed, that is when it arrived whole and its
// check value matched; a file that is given up leaves whatever stood under
// its name exactly as it was. Links are made the same way. Folders get their
// stored times and modes when the writer is closed, after their contents.
// Permissions are the ordinary ones only: no set-user, set-group or sticky
// bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rar/entry_header.h"

namespace installer::rar {

// kChanged: a hard link's or copy's source no longer holds the data it was
// extracted with.
enum class WriteResult { kOk, kCreateFailed, kWriteFailed, kCloseFailed, kChanged };

// Where an entry goes: below `base` (a folder as given, links in it followed;
// empty for the current directory), at `relative`, whose every part is
// entered without following links.
struct Place {
  std::string base;
  std::string relative;
};

class EntryWriter {
 public:
  EntryWriter() = default;
  ~EntryWriter();
  EntryWriter(const EntryWriter&) = delete;
  EntryWriter& operator=(const EntryWriter&) = delete;

  // A file: Begin, Write as the data comes, then Commit or Abort.
  WriteResult Begin(const Place& place);
  WriteResult Write(const void* data, std::size_t size);
  WriteResult Commit(const EntryHeader& entry);
  void Abort();

  WriteResult MakeFolder(const Place& place, const EntryHeader& entry);
  WriteResult MakeSymlink(const Place& place, const std::string& target, const EntryHeader& entry);
  // A hard link to the file at `target`, or a copy of it, put in place only
  // if what it holds is still `source` (read back through the new name).
  WriteResult MakeHardlink(const Place& place, const Place& target, const EntryHeader& entry,
                           const DataCheck& source);
  WriteResult MakeCopy(const Place& place, const Place& target, const EntryHeader& entry,
                       const DataCheck& source);

  // Gives the folders made their stored times and modes; false if that failed.
  bool Close();

  // The system error of the last failure (0 if none).
  int LastErrno() const { return errno_; }

 private:
  // Opens the folder that holds `place`, making missing folders on the way.
  // Returns its descriptor and the last part of the name, or -1.
  int OpenParent(const Place& place, std::string& last, bool create);
  int NewTemporary(int dir, std::string& name, bool for_file);
  WriteResult Fail(WriteResult result);
  WriteResult MoveIntoPlace(int dir, const std::string& temporary, const std::string& last);

  int dir_ = -1;   // the folder of the file being written
  int file_ = -1;  // the temporary file
  std::string temporary_, last_;
  int errno_ = 0;

  struct FolderTimes {
    Place place;
    std::uint32_t mode;
    std::int64_t mtime;
    std::uint32_t mtime_nsec;
    bool has_mtime;
  };
  std::vector<FolderTimes> folders_;
};

}  // namespace installer::rar
