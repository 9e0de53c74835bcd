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

// The main header at `pos` (just after the signature).
HeaderStatus ReadRar4Main(const VolumeFile& file, std::int64_t pos, MainHeader& main);
// The block at `pos`.
HeaderStatus ReadRar4Block(const VolumeFile& file, std::int64_t pos, Block& block);

}  // namespace installer::rar
