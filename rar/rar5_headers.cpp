#include "rar/rar5_headers.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "rar/byte_view.h"
#include "rar/crc32.h"
#include "rar/entry_name.h"

namespace installer::rar {
namespace {

constexpr std::uint64_t kHeadMain = 1, kHeadFile = 2, kHeadService = 3, kHeadCrypt = 4,
                        kHeadEnd = 5;
constexpr std::uint64_t kHasExtra = 0x1, kHasData = 0x2, kSplitBefore = 0x8,
                        kSplitAfter = 0x10;
constexpr std::uint64_t kFileDirectory = 0x1, kFileTime = 0x2, kFileCrc = 0x4,
                        kFileSizeUnknown = 0x8;
constexpr std::uint64_t kLongestHeader = 2 * 1024 * 1024;
constexpr unsigned kHostWindows = 0;
// FILETIME of 1970-01-01, in 100 ns units since 1601.
constexpr std::uint64_t kFiletimeEpoch = 116444736000000000ull;

struct RawHeader {
  std::vector<std::uint8_t> body;  // from the type field on
  std::uint64_t type = 0, flags = 0, extra_size = 0, data_size = 0;
  std::size_t fields_at = 0;  // where the type's fields begin in body
  std::int64_t data_offset = 0;
};

HeaderStatus ReadRaw(const VolumeFile& file, std::int64_t pos, RawHeader& h) {
  if (pos >= file.Size()) return HeaderStatus::kEndOfFile;
  std::uint8_t head[4 + 3];
  std::int64_t room = file.Size() - pos;
  std::size_t have = room < static_cast<std::int64_t>(sizeof head) ? static_cast<std::size_t>(room)
                                                                  : sizeof head;
  switch (file.ReadAt(pos, head, have)) {
    case ReadResult::kOk: break;
    case ReadResult::kShort: return HeaderStatus::kBroken;
    case ReadResult::kFailed: return HeaderStatus::kReadFailed;
  }
  ByteView v(head + 4, have < 4 ? 0 : have - 4);
  std::uint64_t size;
  if (have < 5 || !v.Vint(size) || size == 0 || size > kLongestHeader) return HeaderStatus::kBroken;
  std::size_t size_length = static_cast<std::size_t>(v.Here() - (head + 4));
  std::uint32_t stored_crc = head[0] | head[1] << 8 | head[2] << 16 | std::uint32_t{head[3]} << 24;
  std::vector<std::uint8_t> all(size_length + size);
  switch (file.ReadAt(pos + 4, all.data(), all.size())) {
    case ReadResult::kOk: break;
    case ReadResult::kShort: return HeaderStatus::kBroken;
    case ReadResult::kFailed: return HeaderStatus::kReadFailed;
  }
  if (Crc32(0, all.data(), all.size()) != stored_crc) return HeaderStatus::kBroken;
  h.body.assign(all.begin() + static_cast<std::ptrdiff_t>(size_length), all.end());
  ByteView b(h.body.data(), h.body.size());
  if (!b.Vint(h.type) || !b.Vint(h.flags)) return HeaderStatus::kBroken;
  if ((h.flags & kHasExtra) && !b.Vint(h.extra_size)) return HeaderStatus::kBroken;
  if ((h.flags & kHasData) && !b.Vint(h.data_size)) return HeaderStatus::kBroken;
  h.fields_at = h.body.size() - b.Left();
  if (h.extra_size > b.Left()) return HeaderStatus::kBroken;
  h.data_offset = pos + 4 + static_cast<std::int64_t>(all.size());
  if (h.data_size > static_cast<std::uint64_t>(INT64_MAX - h.data_offset)) return HeaderStatus::kBroken;
  return HeaderStatus::kOk;
}

// The type's fields, without the extra area.
ByteView Fields(const RawHeader& h) {
  return ByteView(h.body.data() + h.fields_at, h.body.size() - h.fields_at - h.extra_size);
}
ByteView Extra(const RawHeader& h) {
  return ByteView(h.body.data() + h.body.size() - h.extra_size, h.extra_size);
}

void ReadTimeRecord(ByteView v, EntryHeader& e) {
  std::uint64_t flags;
  if (!v.Vint(flags) || !(flags & 0x2)) return;
  if (flags & 0x1) {
    std::uint32_t seconds;
    if (!v.U32(seconds)) return;
    e.has_mtime = true;
    e.mtime = seconds;
    e.mtime_nsec = 0;
    if (flags & 0x10) {
      // Nanoseconds follow the seconds of every time present.
      unsigned others = ((flags & 0x4) ? 1 : 0) + ((flags & 0x8) ? 1 : 0);
      std::uint32_t ns;
      if (v.Skip(4 * others) && v.U32(ns) && ns < 1000000000) e.mtime_nsec = ns;
    }
  } else {
    std::uint64_t filetime;
    if (!v.U64(filetime) || filetime < kFiletimeEpoch) return;
    std::uint64_t since = filetime - kFiletimeEpoch;
    e.has_mtime = true;
    e.mtime = static_cast<std::int64_t>(since / 10000000);
    e.mtime_nsec = static_cast<std::uint32_t>(since % 10000000) * 100;
  }
}

bool ReadExtra(const RawHeader& h, EntryHeader& e) {
  ByteView area = Extra(h);
  while (area.Left() > 0) {
    std::uint64_t size, type;
    ByteView record;
    if (!area.Vint(size) || !area.Sub(size, record) || !record.Vint(type)) return false;
    switch (type) {
      case 1: e.encrypted = true; break;
      case 2: {
        // BLAKE2sp (type 0) is the one hash known; another type leaves the
        // entry without a hash, and a BLAKE2sp cut short is a broken header.
        std::uint64_t hash_type;
        if (!record.Vint(hash_type)) return false;
        if (hash_type == 0) {
          if (record.Left() < 32) return false;
          std::copy(record.Here(), record.Here() + 32, e.blake2.begin());
          e.has_blake2 = true;
        }
        break;
      }
      case 3: ReadTimeRecord(record, e); break;
      case 5: {
        std::uint64_t redirection, flags, length;
        std::string_view target;
        if (!record.Vint(redirection) || !record.Vint(flags) || !record.Vint(length) ||
            !record.Bytes(length, target))
          return false;
        e.link_target = std::string(target);
        if (redirection >= 1 && redirection <= 3) {
          e.kind = EntryKind::kSymlink;
          if (redirection != 1)
            for (char& c : e.link_target)
              if (c == '\\') c = '/';
        } else if (redirection == 4) {
          e.kind = EntryKind::kHardlink;
        } else if (redirection == 5) {
          e.kind = EntryKind::kFileCopy;
        }
        break;
      }
      default: break;  // versions, owners, service data: not needed
    }
  }
  return true;
}

// File and service headers share their fields.
bool ReadFileFields(const RawHeader& h, EntryHeader& e) {
  ByteView v = Fields(h);
  std::uint64_t file_flags, unpacked, attributes, info, host, name_length;
  if (!v.Vint(file_flags) || !v.Vint(unpacked) || !v.Vint(attributes)) return false;
  if (file_flags & kFileTime) {
    std::uint32_t t;
    if (!v.U32(t)) return false;
    e.has_mtime = true;
    e.mtime = t;
  }
  if (file_flags & kFileCrc) {
    if (!v.U32(e.crc)) return false;
    e.has_crc = true;
  }
  std::string_view name;
  if (!v.Vint(info) || !v.Vint(host) || !v.Vint(name_length) || !v.Bytes(name_length, name))
    return false;
  e.name = std::string(name);
  e.unpacked_size = unpacked;
  e.size_known = !(file_flags & kFileSizeUnknown);
  e.packed_size = h.data_size;
  e.data_offset = h.data_offset;
  e.split_before = h.flags & kSplitBefore;
  e.split_after = h.flags & kSplitAfter;
  e.host_os = static_cast<unsigned>(host);
  e.attributes = static_cast<std::uint32_t>(attributes);
  unsigned algorithm = info & 0x3f;
  e.solid = info & 0x40;
  unsigned method = (info >> 7) & 7;
  e.method = 0x30 + method;
  e.stored = method == 0;
  e.version = algorithm == 0 ? 50 : algorithm == 1 ? 70 : 1000 + algorithm;
  unsigned exponent = (info >> 10) & 0x1f;
  std::uint64_t base = std::uint64_t{128 * 1024} << exponent;
  e.dictionary_size = base;
  if (algorithm == 1) e.dictionary_size += base / 32 * ((info >> 15) & 0x1f);

  bool directory = file_flags & kFileDirectory;
  if (host == kHostWindows) {
    if (e.attributes & 0x10) directory = true;
    // A folder's read-only bit does not keep new files out on Windows: the
    // folder gets the ordinary mode, or a second install could not write
    // into it.
    bool read_only = e.attributes & 0x01;
    e.mode = directory ? (S_IFDIR | 0755) : (S_IFREG | (read_only ? 0444 : 0644));
  } else {
    std::uint32_t type = e.attributes & S_IFMT;
    std::uint32_t perms = e.attributes & 07777;
    if (directory || type == S_IFDIR) {
      directory = true;
      e.mode = S_IFDIR | perms;
    } else if (type == S_IFLNK) {
      e.mode = S_IFLNK | 0777;
    } else if (type == 0) {
      e.mode = S_IFREG | ((perms & 0400) ? perms : 0644);
    } else {
      e.mode = S_IFREG | perms;
    }
  }
  e.kind = directory ? EntryKind::kDirectory : EntryKind::kFile;
  if (!ReadExtra(h, e)) return false;
  if (e.kind == EntryKind::kFile && (e.mode & S_IFMT) == S_IFLNK) {
    // A Unix link without a redirection record keeps its target as data.
    e.kind = EntryKind::kSymlink;
    e.link_target_in_data = true;
  }
  return true;
}

}  // namespace

HeaderStatus ReadRar5Main(const VolumeFile& file, std::int64_t pos, MainHeader& main) {
  RawHeader h;
  HeaderStatus status = ReadRaw(file, pos, h);
  if (status == HeaderStatus::kEndOfFile) return HeaderStatus::kBroken;
  if (status != HeaderStatus::kOk) return status;
  if (h.type == kHeadCrypt) {
    main.encrypted_headers = true;
    return HeaderStatus::kOk;
  }
  if (h.type != kHeadMain) return HeaderStatus::kBroken;
  ByteView v = Fields(h);
  std::uint64_t flags;
  if (!v.Vint(flags)) return HeaderStatus::kBroken;
  main.has_volume_number = flags & 0x2;
  if (main.has_volume_number && !v.Vint(main.volume_number)) return HeaderStatus::kBroken;
  main.volume = flags & 0x1;
  main.solid = flags & 0x4;
  main.new_numbering = true;
  main.first_volume = main.volume && !main.has_volume_number;
  main.next = h.data_offset + static_cast<std::int64_t>(h.data_size);
  return HeaderStatus::kOk;
}

HeaderStatus ReadRar5Block(const VolumeFile& file, std::int64_t pos, Block& block) {
  block = Block{};
  RawHeader h;
  HeaderStatus status = ReadRaw(file, pos, h);
  if (status != HeaderStatus::kOk) return status;
  block.next = h.data_offset + static_cast<std::int64_t>(h.data_size);
  if (h.type == kHeadFile || h.type == kHeadService) {
    EntryHeader e;
    if (!ReadFileFields(h, e)) return HeaderStatus::kBroken;
    if (h.type == kHeadFile) {
      block.kind = BlockKind::kEntry;
      JudgeEntryNames(e);
    } else if (e.name == "CMT") {
      block.kind = BlockKind::kComment;
    }
    block.entry = std::move(e);
  } else if (h.type == kHeadEnd) {
    ByteView v = Fields(h);
    std::uint64_t flags = 0;
    if (!v.Vint(flags)) return HeaderStatus::kBroken;
    block.kind = BlockKind::kEndOfVolume;
    block.next_volume = flags & 0x1;
  } else if (h.type == kHeadCrypt || h.type == kHeadMain) {
    block.kind = BlockKind::kOther;
  }
  return HeaderStatus::kOk;
}

}  // namespace installer::rar
