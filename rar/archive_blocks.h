// The headers of RAR 1.5-4.x and RAR 5 archives in the same terms, for the
// reading of entries and the checking of volumes: where the signature lies,
// what the main header says, and the block at a given place.
#pragma once

#include <cstdint>

#include "rar/entry_header.h"
#include "rar/header_status.h"
#include "rar/volume_file.h"

namespace installer::rar {

struct MainHeader {
  bool volume = false;
  bool solid = false;
  bool new_numbering = false;      // RAR 5 sets are always named x.partN.rar
  bool encrypted_headers = false;
  bool first_volume = false;       // RAR 4: the archiver marks the first volume (3.x and later)
  bool has_volume_number = false;  // RAR 5: every volume but the first has one
  std::uint64_t volume_number = 0; // 0 for the first volume
  PackedComment comment;           // RAR 1.5-2.x: kept inside the main header
  std::int64_t next = 0;           // where the next block starts
};

struct Block {
  BlockKind kind = BlockKind::kOther;
  EntryHeader entry;
  bool next_volume = false;        // kEndOfVolume
  bool has_volume_number = false;  // kEndOfVolume, RAR 4, where the archiver wrote it
  std::uint64_t volume_number = 0;
  std::int64_t next = 0;           // where the next block starts
};

// Where the signature lies: at the start, or inside a self-extracting
// program's first megabyte.
bool FindSignature(const VolumeFile& file, Format& format, std::int64_t& at);
// The main header of a volume whose signature lies at `at`.
HeaderStatus ReadMainHeader(Format format, const VolumeFile& file, std::int64_t at, MainHeader& main);
// The block at `pos`; kBroken when `pos` lies past the end of the file (the
// data before it was declared longer than the file).
HeaderStatus ReadBlock(Format format, const VolumeFile& file, std::int64_t pos, Block& block);

}  // namespace installer::rar
