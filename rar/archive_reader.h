// An archive read entry by entry across its volumes: RAR 1.3/1.4, RAR 1.5-4.x
// or RAR 5, found at the start of the first volume or inside a
// self-extracting program's first megabyte. Each entry's packed data is offered as one
// PackedInput, joined from its parts in as many volumes as it spans; the
// volumes are opened only when the headers or the data reach them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rar/archive_blocks.h"
#include "rar/decoder.h"
#include "rar/entry_header.h"
#include "rar/volume_set.h"

namespace installer::rar {

enum class ArchiveStatus {
  kOk,
  kEnd,               // no further entry
  kCannotOpen,        // the first volume cannot be opened
  kNoMemory,
  kNotRar,            // no RAR signature
  kBrokenHeader,      // a header is cut off, impossible or fails its check
  kEncryptedHeaders,  // the headers are encrypted: nothing can be listed
  kGaveUp,            // a volume was missing and the callback gave up
  kBadVolume,         // a file in a volume's place was not the volume (and the
                      // callback gave up), or the archive was opened at a
                      // volume that is not its first
  kReadError,         // the system could not read a volume
};

class ArchiveReader {
 public:
  ArchiveReader() = default;
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Opens the archive whose first volume is `name`, reading its main header
  // and its comment (if it has one before the first entry).
  ArchiveStatus Open(const std::string& name);
  void SetVolumeProc(VolumeProc proc) { volumes_->SetProc(proc); }

  Format format() const { return format_; }
  bool solid() const { return solid_; }
  const PackedComment& comment() const { return comment_; }
  const std::string& VolumeName() const { return volumes_->Name(); }

  // Reads the next entry's header, passing over what is left of the current
  // entry's data first.
  ArchiveStatus NextEntry(EntryHeader& entry);

  // The current entry's packed data, from where it was left. Read returns -1
  // when a volume is missing, unreadable or cut short; DataStatus says which.
  PackedInput& Data() { return data_; }
  ArchiveStatus DataStatus() const { return data_status_; }
  // Passes over the rest of the current entry's data, through its further
  // parts. kOk, or why that failed.
  ArchiveStatus SkipData();
  // The header of the part read last: of an entry split across volumes, the
  // last part's header holds the check value of the whole.
  const EntryHeader& LastPart() const { return part_; }

 private:
  class EntryData : public PackedInput {
   public:
    explicit EntryData(ArchiveReader& reader) : reader_(reader) {}
    std::ptrdiff_t Read(std::uint8_t* buffer, std::size_t size) override;

   private:
    ArchiveReader& reader_;
  };

  // The next block of the current volume.
  ArchiveStatus ReadBlock(Block& block);
  ArchiveStatus ReadMain(bool first);
  // Moves on to the next volume, which must be the one expected: beginning
  // with the rest of the entry named `continued`, or with none when null.
  ArchiveStatus NextVolume(const std::string* continued);
  ArchiveStatus NextPart();
  // Ends the reading with `status`, which later calls return too.
  ArchiveStatus Fail(ArchiveStatus status);
  void ReadComment();

  std::unique_ptr<VolumeSet> volumes_;
  Format format_ = Format::kNone;
  std::int64_t start_ = 0;  // where the signature lies in the first volume
  bool volume_set_ = false;
  bool solid_ = false;
  bool finished_ = false;
  bool end_blocks_ = false;  // the volumes end with an end-of-archive header
  bool packed_before_ = false;  // RAR 1.3/1.4: a compressed entry came before
  PackedComment comment_;
  std::int64_t pos_ = 0;  // the next block of the current volume
  // The first entry's block, read by the search for a comment before it and
  // not read again when the entries are read (it lies at `first_entry_at_`
  // of the first volume; -1 once taken).
  Block first_entry_;
  std::int64_t first_entry_at_ = -1;

  EntryHeader part_;
  bool entry_open_ = false;      // the current entry has data not yet passed
  std::uint64_t part_read_ = 0;  // bytes of the current part read
  ArchiveStatus data_status_ = ArchiveStatus::kOk;
  EntryData data_{*this};
};

}  // namespace installer::rar
