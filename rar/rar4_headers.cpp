#include "rar/rar4_headers.h"

#include <sys/stat.h>

#include <ctime>
#include <string_view>
#include <vector>

#include "rar/byte_view.h"
#include "rar/crc32.h"
#include "rar/entry_name.h"
#include "rar/rar4_names.h"

namespace installer::rar {
namespace {

constexpr unsigned kMarkHead = 0x72, kMainHead = 0x73, kFileHead = 0x74, kCommHead = 0x75,
                   kOldSubHead = 0x77, kProtectHead = 0x78, kNewSubHead = 0x7a, kEndArcHead = 0x7b;
constexpr unsigned kFileComment = 0x08;
constexpr std::uint64_t kLongestCheckedSubBlock = 1 << 20;
constexpr unsigned kLongBlock = 0x8000;
constexpr unsigned kMainVolume = 0x0001, kMainComment = 0x0002, kMainSolid = 0x0008,
                   kMainNewNumbering = 0x0010, kMainPassword = 0x0080, kMainFirstVolume = 0x0100;
constexpr unsigned kFileSplitBefore = 0x01, kFileSplitAfter = 0x02, kFileEncrypted = 0x04,
                   kFileSolid = 0x10, kFileDictionaryBits = 0xe0, kFileLarge = 0x100,
                   kFileUnicode = 0x200, kFileSalt = 0x400, kFileExtTime = 0x1000;
constexpr unsigned kEndNextVolume = 0x0001, kEndDataCrc = 0x0002, kEndVolumeNumber = 0x0008;
constexpr unsigned kStoreMethod = 0x30;
constexpr unsigned kHostUnix = 3, kHostBeOs = 5;

struct RawBlock {
  unsigned type = 0, flags = 0, head_size = 0;
  std::vector<std::uint8_t> bytes;  // the whole header
};

HeaderStatus ReadRaw(const VolumeFile& file, std::int64_t pos, RawBlock& b) {
  std::uint8_t base[7];
  if (pos >= file.Size()) return HeaderStatus::kEndOfFile;
  switch (file.ReadAt(pos, base, 7)) {
    case ReadResult::kOk: break;
    case ReadResult::kShort: return HeaderStatus::kBroken;
    case ReadResult::kFailed: return HeaderStatus::kReadFailed;
  }
  b.type = base[2];
  b.flags = base[3] | base[4] << 8;
  b.head_size = base[5] | base[6] << 8;
  if (b.head_size < 7) return HeaderStatus::kBroken;
  b.bytes.resize(b.head_size);
  switch (file.ReadAt(pos, b.bytes.data(), b.head_size)) {
    case ReadResult::kOk: break;
    case ReadResult::kShort: return HeaderStatus::kBroken;
    case ReadResult::kFailed: return HeaderStatus::kReadFailed;
  }
  return HeaderStatus::kOk;
}

bool CrcMatches(const RawBlock& b, std::size_t length) {
  std::uint32_t stored = b.bytes[0] | b.bytes[1] << 8;
  return (Crc32(0, b.bytes.data() + 2, length - 2) & 0xffff) == stored;
}

// The extended times after the name (and salt). Only the modification time
// is kept; a field that runs past the header leaves the MS-DOS time in force.
void ReadExtendedTime(ByteView v, EntryHeader& e) {
  std::uint32_t flags;
  if (!v.U16(flags)) return;
  for (int i = 0; i < 4; ++i) {
    unsigned rmode = (flags >> ((3 - i) * 4)) & 0xf;
    if (!(rmode & 8)) continue;
    std::uint32_t dos = e.dos_time;
    if (i != 0 && !v.U32(dos)) return;
    unsigned count = rmode & 3;
    std::uint32_t fraction = 0;  // in units of 100 ns, the highest bytes given
    for (unsigned k = 0; k < count; ++k) {
      std::uint32_t byte;
      if (!v.U8(byte)) return;
      fraction |= byte << ((k + 3 - count) * 8);
    }
    if (i == 0) {
      std::int64_t seconds = FromDosTime(dos) + ((rmode & 4) ? 1 : 0);
      if (fraction >= 10000000) return;
      e.mtime = seconds;
      e.mtime_nsec = fraction * 100;
    }
  }
}

// File and sub-block headers share their layout.
bool ReadFileFields(const RawBlock& b, std::int64_t pos, EntryHeader& e) {
  ByteView v(b.bytes.data() + 7, b.head_size - 7);
  std::uint32_t pack_low, unp_low, host, crc, ftime, unp_ver, method, name_size, attr;
  if (!v.U32(pack_low) || !v.U32(unp_low) || !v.U8(host) || !v.U32(crc) || !v.U32(ftime) ||
      !v.U8(unp_ver) || !v.U8(method) || !v.U16(name_size) || !v.U32(attr))
    return false;
  std::uint64_t pack = pack_low, unp = unp_low;
  if (b.flags & kFileLarge) {
    std::uint32_t pack_high, unp_high;
    if (!v.U32(pack_high) || !v.U32(unp_high)) return false;
    pack |= std::uint64_t{pack_high} << 32;
    unp |= std::uint64_t{unp_high} << 32;
  }
  std::string_view name;
  if (!v.Bytes(name_size, name)) return false;
  e.name = (b.flags & kFileUnicode) ? DecodeRar4Name(name) : std::string(name);
  if (b.flags & kFileSalt) {
    if (!v.Skip(8)) return false;
  }
  e.packed_size = pack;
  e.unpacked_size = unp;
  e.size_known = true;
  e.data_offset = pos + b.head_size;
  e.host_os = host;
  e.has_crc = true;
  e.crc = crc;
  e.dos_time = ftime;
  e.has_mtime = true;
  e.mtime = FromDosTime(ftime);
  e.attributes = attr;
  e.method = method;
  e.stored = method == kStoreMethod;
  e.version = unp_ver;
  e.split_before = b.flags & kFileSplitBefore;
  e.split_after = b.flags & kFileSplitAfter;
  e.encrypted = b.flags & kFileEncrypted;
  e.solid = b.flags & kFileSolid;
  unsigned dictionary = (b.flags & kFileDictionaryBits) >> 5;
  e.dictionary_size = dictionary == 7 ? 0 : std::uint64_t{64 * 1024} << dictionary;
  SetKindAndMode(e, (b.flags & kFileDictionaryBits) == kFileDictionaryBits);
  if (b.flags & kFileExtTime) ReadExtendedTime(v, e);
  return true;
}

}  // namespace

// MS-DOS date and time (local) to seconds since 1970. mktime looks at the
// time zone's file again at every call, one system call per header; so a
// time with fields in their ranges is taken as if it were UTC and moved by
// the zone's offset, which localtime_r gives from the rules it read once.
// That is mktime's answer wherever the offset stays the same for two days
// around the time; near a change of the offset (where a local time may be
// missing or twice), and for fields out of their ranges, mktime decides.
std::int64_t FromDosTime(std::uint32_t dos) {
  struct tm tm {};
  tm.tm_year = static_cast<int>((dos >> 25) & 0x7f) + 80;
  tm.tm_mon = static_cast<int>((dos >> 21) & 0x0f) - 1;
  tm.tm_mday = static_cast<int>((dos >> 16) & 0x1f);
  tm.tm_hour = static_cast<int>((dos >> 11) & 0x1f);
  tm.tm_min = static_cast<int>((dos >> 5) & 0x3f);
  tm.tm_sec = static_cast<int>((dos & 0x1f) * 2);
  tm.tm_isdst = -1;
  const int year = tm.tm_year + 1900;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (tm.tm_mon >= 0 && tm.tm_mon < 12 && tm.tm_mday >= 1 &&
      tm.tm_mday <= kMonthDays[tm.tm_mon] + (tm.tm_mon == 1 && leap ? 1 : 0) && tm.tm_hour < 24 &&
      tm.tm_min < 60 && tm.tm_sec < 60) {
    // Days since 1970-01-01 of the date (from March on, so that the leap
    // day ends a year).
    const int y = year - (tm.tm_mon < 2 ? 1 : 0);
    const int era = y / 400;  // the years are positive
    const int year_of_era = y - era * 400;
    const int month = tm.tm_mon < 2 ? tm.tm_mon + 10 : tm.tm_mon - 2;
    const int day_of_year = (153 * month + 2) / 5 + tm.tm_mday - 1;
    const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    const std::int64_t days = std::int64_t{era} * 146097 + day_of_era - 719468;
    const std::int64_t as_utc = days * 86400 + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    auto offset_at = [](std::int64_t t, long& offset) {
      const time_t at = static_cast<time_t>(t);
      struct tm local;
      if (localtime_r(&at, &local) == nullptr) return false;
      offset = local.tm_gmtoff;
      return true;
    };
    constexpr std::int64_t kTwoDays = 2 * 86400;
    long offset = 0, at_time = 0, before = 0, after = 0;
    if (offset_at(as_utc, offset)) {
      const std::int64_t t = as_utc - offset;
      if (offset_at(t, at_time) && offset_at(t - kTwoDays, before) && offset_at(t + kTwoDays, after) &&
          at_time == offset && before == offset && after == offset)
        return t;
    }
  }
  return static_cast<std::int64_t>(mktime(&tm));
}

void SetKindAndMode(EntryHeader& e, bool directory) {
  bool unix_host = e.host_os == kHostUnix || e.host_os == kHostBeOs;
  if (unix_host) {
    std::uint32_t type = e.attributes & S_IFMT;
    if (type == S_IFDIR) directory = true;
    if (directory) {
      e.kind = EntryKind::kDirectory;
      e.mode = S_IFDIR | (e.attributes & 07777);
    } else if (type == S_IFLNK) {
      e.kind = EntryKind::kSymlink;
      e.link_target_in_data = true;
      e.mode = S_IFLNK | 0777;
    } else if (type == 0) {
      // No type at all (some tools store DOS attributes here): a file.
      std::uint32_t perms = e.attributes & 0777;
      e.mode = S_IFREG | ((perms & 0400) ? perms : 0644);
    } else {
      e.mode = S_IFREG | (e.attributes & 07777);
    }
    return;
  }
  if (e.attributes & 0x10) directory = true;
  // Windows keeps a folder's read-only bit for other uses than refusing new
  // files: a folder gets the ordinary mode, or a second install could not
  // write into it.
  bool read_only = e.attributes & 0x01;
  if (directory) {
    e.kind = EntryKind::kDirectory;
    e.mode = S_IFDIR | 0755;
  } else {
    e.mode = S_IFREG | (read_only ? 0444 : 0644);
  }
}

HeaderStatus ReadRar4Main(const VolumeFile& file, std::int64_t pos, MainHeader& main) {
  RawBlock b;
  HeaderStatus status = ReadRaw(file, pos, b);
  if (status == HeaderStatus::kEndOfFile) return HeaderStatus::kBroken;
  if (status != HeaderStatus::kOk) return status;
  if (b.type != kMainHead || b.head_size < 13) return HeaderStatus::kBroken;
  // Some writers leave the old comment inside the main header out of its
  // check value.
  if (!CrcMatches(b, b.head_size) && !CrcMatches(b, 13)) return HeaderStatus::kBroken;
  main.volume = b.flags & kMainVolume;
  main.solid = b.flags & kMainSolid;
  main.new_numbering = b.flags & kMainNewNumbering;
  main.first_volume = b.flags & kMainFirstVolume;
  main.encrypted_headers = b.flags & kMainPassword;
  main.next = pos + b.head_size;
  if ((b.flags & kMainComment) && b.head_size >= 13 + 13) {
    ByteView v(b.bytes.data() + 13, b.head_size - 13);
    std::uint32_t crc16, type, flags, size, unp_size, unp_ver, method, comm_crc;
    if (v.U16(crc16) && v.U8(type) && v.U16(flags) && v.U16(size) && type == kCommHead &&
        size >= 13 && v.U16(unp_size) && v.U8(unp_ver) && v.U8(method) && v.U16(comm_crc)) {
      std::string_view packed;
      if (v.Bytes(size - 13, packed)) {
        PackedComment& c = main.comment;
        c.present = true;
        c.packed = std::string(packed);
        c.unpacked_size = unp_size;
        c.version = unp_ver;
        c.stored = method == kStoreMethod;
        c.has_crc = true;
        c.crc = comm_crc;
        c.crc16_only = true;
        c.dictionary_size = 64 * 1024;
      }
    }
  }
  return HeaderStatus::kOk;
}

// The check values that old writers computed over other bytes than the
// header: a file header with a RAR 1.5-2.x comment inside covers the header up
// to the end of the name; an old sub-block (Unix owner, extended attributes)
// covers its data too.
bool OldCrcMatches(const VolumeFile& file, std::int64_t pos, const RawBlock& b, std::uint64_t add_size) {
  if (b.type == kFileHead && (b.flags & kFileComment) && b.head_size >= 32) {
    std::size_t name_end = ((b.flags & kFileLarge) ? 40 : 32) + (b.bytes[26] | b.bytes[27] << 8);
    return name_end <= b.head_size && CrcMatches(b, name_end);
  }
  if (b.type == kOldSubHead && add_size <= kLongestCheckedSubBlock) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(add_size));
    if (file.ReadAt(pos + b.head_size, data.data(), data.size()) != ReadResult::kOk) return false;
    std::uint32_t crc = Crc32(0, b.bytes.data() + 2, b.head_size - 2);
    crc = Crc32(crc, data.data(), data.size());
    return (crc & 0xffff) == static_cast<std::uint32_t>(b.bytes[0] | b.bytes[1] << 8);
  }
  return false;
}

HeaderStatus ReadRar4Block(const VolumeFile& file, std::int64_t pos, Block& block) {
  block = Block{};
  RawBlock b;
  HeaderStatus status = ReadRaw(file, pos, b);
  if (status != HeaderStatus::kOk) return status;
  std::uint64_t add_size = 0;
  bool sized = (b.flags & kLongBlock) || b.type == kFileHead || b.type == kNewSubHead ||
               b.type == kProtectHead;
  if (sized) {
    if (b.head_size < 11) return HeaderStatus::kBroken;
    add_size = b.bytes[7] | b.bytes[8] << 8 | b.bytes[9] << 16 | std::uint32_t{b.bytes[10]} << 24;
  }
  if (!CrcMatches(b, b.head_size) && !OldCrcMatches(file, pos, b, add_size)) return HeaderStatus::kBroken;
  if (b.type == kFileHead || b.type == kNewSubHead) {
    EntryHeader e;
    if (!ReadFileFields(b, pos, e)) return HeaderStatus::kBroken;
    add_size = e.packed_size;
    if (b.type == kFileHead) {
      block.kind = BlockKind::kEntry;
      JudgeEntryNames(e);
    } else if (e.name == "CMT") {
      block.kind = BlockKind::kComment;
    }
    block.entry = std::move(e);
  } else if (b.type == kEndArcHead) {
    block.kind = BlockKind::kEndOfVolume;
    block.next_volume = b.flags & kEndNextVolume;
    // The volume's number follows the optional CRC32 of the volume's data.
    ByteView v(b.bytes.data() + 7, b.head_size - 7);
    std::uint32_t number;
    if ((b.flags & kEndVolumeNumber) && (!(b.flags & kEndDataCrc) || v.Skip(4)) && v.U16(number)) {
      block.has_volume_number = true;
      block.volume_number = number;
    }
  } else if (b.type == kMarkHead || b.type == kMainHead) {
    block.kind = BlockKind::kOther;
  }
  std::int64_t next = pos + static_cast<std::int64_t>(b.head_size);
  if (add_size > static_cast<std::uint64_t>(INT64_MAX - next)) return HeaderStatus::kBroken;
  block.next = next + static_cast<std::int64_t>(add_size);
  return HeaderStatus::kOk;
}

}  // namespace installer::rar
