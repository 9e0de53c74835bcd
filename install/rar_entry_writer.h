// Writing one entry to disk, safely: the entry lands below the destination
// whatever its stored name says, never through a symbolic link, with its
// folders, modification time and ordinary permissions as stored, replacing a
// file of the same name. A file whose data did not come out whole can be taken
// away again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "install/rar_unit.h"

struct archive;
struct archive_entry;

namespace installer::rar {

// The relative name under which an entry is written: "\" is a separator, a
// drive letter and leading separators are dropped, "." parts too, and of a
// name with ".." parts only what follows the last of them is kept. Empty when
// nothing is left.
std::string SafeRelativeName(std::string_view stored);

enum class WriteOutcome { kDone, kReadFailed, kCreateFailed, kWriteFailed, kCloseFailed, kStopped };

class EntryWriter {
 public:
  // `relative_only`: refuse absolute names (the default destination).
  explicit EntryWriter(bool relative_only);
  ~EntryWriter();
  EntryWriter(const EntryWriter&) = delete;
  EntryWriter& operator=(const EntryWriter&) = delete;

  // Writes the entry whose header `reader` has just read under `path`, and
  // hands every block written to `on_block`. A hard link's target is made
  // safe and put below `link_prefix`. With `test_only` the data is read and
  // handed on but nothing is written.
  WriteOutcome Write(archive* reader, archive_entry* entry, const std::string& path,
                     const std::string& link_prefix, PROCESSDATAPROC on_block, bool test_only);

  // The CRC32 and the count of the data handed on by the last Write.
  std::uint32_t Crc() const { return crc_; }
  std::int64_t Bytes() const { return bytes_; }

  // The system error of the last failed write or creation (0 if none known).
  int LastErrno() const { return last_errno_; }

  // Removes the file that the last Write created, if it created one: its
  // data failed, and what was written of it is not the entry.
  void Discard();

  // Gives the folders their stored times and modes; false if that failed.
  bool Close();

 private:
  archive* disk_;
  std::string created_;  // the file made by the last Write, if any
  int last_errno_ = 0;
  std::uint32_t crc_ = 0;
  std::int64_t bytes_ = 0;
};

}  // namespace installer::rar
