// The headers of RAR 5 archives: a CRC32, the header's size as a vint, its
// type and flags, the fields of the type and an area of extra records (times,
// hashes, redirections, versions, owners, the locator of quick-open and
// recovery data). Every size is checked against the header that holds it.
#pragma once

#include <cstdint>

#include "rar/entry_header.h"
#include "rar/header_status.h"
#include "rar/volume_file.h"

namespace installer::rar {

struct Rar5Main {
  bool volume = false;
  bool solid = false;
  bool encrypted_headers = false;  // an archive encryption header instead of the main header
  bool has_volume_number = false;  // absent on the first volume
  std::uint64_t volume_number = 0;
  std::int64_t next = 0;
};

struct Rar5Block {
  BlockKind kind = BlockKind::kOther;
  EntryHeader entry;
  bool next_volume = false;
  std::int64_t next = 0;
};

HeaderStatus ReadRar5Main(const VolumeFile& file, std::int64_t pos, Rar5Main& main);
HeaderStatus ReadRar5Block(const VolumeFile& file, std::int64_t pos, Rar5Block& block);

}  // namespace installer::rar
