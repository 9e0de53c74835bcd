// The blocks of RAR 1.5-4.x archives: the main header after the signature,
// then file headers, comments, sub-blocks, recovery and signature blocks and
// the end-of-archive block, each passed over by its declared size when it is
// not needed.
#pragma once

#include <cstdint>

#include "rar/entry_header.h"
#include "rar/header_status.h"
#include "rar/volume_file.h"

namespace installer::rar {

struct Rar4Main {
  bool volume = false;
  bool solid = false;
  bool new_numbering = false;
  bool first_volume = false;
  bool encrypted_headers = false;
  PackedComment comment;  // the old comment kept inside the main header
  std::int64_t next = 0;  // where the next block starts
};

struct Rar4Block {
  BlockKind kind = BlockKind::kOther;
  EntryHeader entry;          // kEntry; for kComment the data's place and packing
  bool next_volume = false;   // kEndOfVolume
  bool has_volume_number = false;  // kEndOfVolume, where the archiver wrote it
  unsigned volume_number = 0;      // 0 for the first volume
  std::int64_t next = 0;      // where the next block starts
};

// The main header at `pos` (just after the signature).
HeaderStatus ReadRar4Main(const VolumeFile& file, std::int64_t pos, Rar4Main& main);
// The block at `pos`.
HeaderStatus ReadRar4Block(const VolumeFile& file, std::int64_t pos, Rar4Block& block);

}  // namespace installer::rar
