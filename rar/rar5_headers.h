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

HeaderStatus ReadRar5Main(const VolumeFile& file, std::int64_t pos, MainHeader& main);
HeaderStatus ReadRar5Block(const VolumeFile& file, std::int64_t pos, Block& block);

}  // namespace installer::rar
