// Our own reading of RAR block headers, for what the decoding library does not
// tell: whether the archive is a volume set and how its volumes are named,
// whether a volume has a successor, and the archive comment. RAR 1.5-4.x
// ("RAR4") and RAR 5 are read; data is never unpacked here.
#pragma once

#include <cstdint>
#include <string>

namespace installer::rar {

enum class Format { kNone, kRar4, kRar5 };

// A comment as it lies in the archive: its packed bytes and how they were
// packed. `stored` comments are the text itself.
struct PackedComment {
  bool present = false;
  bool stored = false;
  std::string packed;
  std::uint64_t unpacked_size = 0;
  std::uint32_t crc = 0;        // CRC32 of the text (RAR4: low 16 bits only for old comments)
  bool crc16_only = false;      // old RAR 2.x comment: only the low 16 bits are known
  std::uint32_t rar4_flags = 0;  // RAR4: header flags of the comment block
  unsigned unpack_version = 0;   // RAR4: UNP_VER
  unsigned method = 0;           // RAR4: METHOD byte; RAR5: compression information
};

// What the first volume says about the archive.
struct ArchiveFacts {
  enum class Verdict {
    kOk,
    kNotRar,             // no RAR signature
    kBrokenHeader,       // main header truncated or its CRC wrong
    kEncryptedHeaders,   // headers are encrypted: nothing can be listed
  };
  Verdict verdict = Verdict::kNotRar;
  Format format = Format::kNone;
  bool volume = false;         // part of a volume set
  bool new_numbering = false;  // volumes named name.partN.rar
  bool solid = false;
  PackedComment comment;
};

// Reads the facts from the open file `fd` (the first volume).
ArchiveFacts ReadArchiveFacts(int fd);

// Whether the volume open in `fd` says that another volume follows it: the
// end-of-archive block's "next volume" flag, or, for old archives that have no
// such block, a last entry that continues in the next volume.
bool DeclaresNextVolume(int fd, Format format);

// What a file header says about checking its data.
struct EntryCheck {
  bool found = false;
  bool has_crc = false;
  std::uint32_t crc = 0;  // of the data in this part, or of the whole file in its last part
  bool split_after = false;
};

// The file header at or after `offset` of the volume open in `fd`, passing
// over other headers; not found when the volume ends first.
EntryCheck ReadEntryCheck(int fd, std::int64_t offset, Format format);
// The first file header of the volume open in `fd`.
EntryCheck FirstEntryCheck(int fd, Format format);

}  // namespace installer::rar
