#include "rar/archive_reader.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "rar/archive_blocks.h"
#include "rar/volume_check.h"

namespace installer::rar {
namespace {

constexpr std::uint64_t kLongestComment = 1 << 20;
constexpr int kCommentSearchBlocks = 64;

ArchiveStatus FromHeader(HeaderStatus status) {
  switch (status) {
    case HeaderStatus::kOk: return ArchiveStatus::kOk;
    case HeaderStatus::kEndOfFile: return ArchiveStatus::kEnd;
    case HeaderStatus::kBroken: return ArchiveStatus::kBrokenHeader;
    case HeaderStatus::kReadFailed: return ArchiveStatus::kReadError;
  }
  return ArchiveStatus::kBrokenHeader;
}

}  // namespace

ArchiveStatus ArchiveReader::Open(const std::string& name) {
  first_entry_at_ = -1;
  volumes_ = std::make_unique<VolumeSet>(name, false);
  if (!volumes_->OpenFirst()) return errno == ENOMEM ? ArchiveStatus::kNoMemory : ArchiveStatus::kCannotOpen;
  if (!FindSignature(volumes_->File(), format_, start_)) return ArchiveStatus::kNotRar;
  ArchiveStatus status = ReadMain(true);
  if (status != ArchiveStatus::kOk) return status;
  // RAR 5 and RAR 3.x volumes end with an end-of-archive header; RAR 2.x
  // volumes end where their last block ends. The first volume says which.
  end_blocks_ = format_ == Format::kRar5 ||
                (volume_set_ && SurveyVolume(volumes_->File(), format_).end_block);
  ReadComment();
  return ArchiveStatus::kOk;
}

ArchiveStatus ArchiveReader::ReadMain(bool first) {
  VolumeFile& file = volumes_->File();
  std::int64_t at = start_;
  if (!first) {
    Format found = Format::kNone;
    if (!FindSignature(file, found, at) || found != format_) return ArchiveStatus::kBrokenHeader;
  }
  MainHeader main;
  HeaderStatus status = ReadMainHeader(format_, file, at, main);
  if (status != HeaderStatus::kOk) return FromHeader(status);
  if (main.encrypted_headers) return first ? ArchiveStatus::kEncryptedHeaders : ArchiveStatus::kBrokenHeader;
  if (first) {
    volume_set_ = main.volume;
    solid_ = main.solid;
    volumes_->SetNewNumbering(main.new_numbering);
    comment_ = main.comment;
  }
  pos_ = main.next;
  return ArchiveStatus::kOk;
}

void ArchiveReader::ReadComment() {
  // A RAR 3.x or RAR 5 comment lies between the main header and the first entry.
  std::int64_t keep = pos_;
  for (int n = 0; n < kCommentSearchBlocks; ++n) {
    Block block;
    if (ReadBlock(block) != ArchiveStatus::kOk) break;
    if (block.kind == BlockKind::kEntry) {
      first_entry_ = std::move(block);
      first_entry_at_ = pos_;
      break;
    }
    if (block.kind == BlockKind::kEndOfVolume) break;
    if (block.kind == BlockKind::kComment) {
      const EntryHeader& e = block.entry;
      if (e.packed_size > kLongestComment) break;
      std::string packed(static_cast<std::size_t>(e.packed_size), '\0');
      if (volumes_->File().ReadAt(e.data_offset, packed.data(), packed.size()) != ReadResult::kOk) break;
      comment_ = PackedComment{};
      comment_.present = true;
      comment_.stored = e.stored;
      comment_.packed = std::move(packed);
      comment_.unpacked_size = e.unpacked_size;
      comment_.has_crc = e.has_crc;
      comment_.crc = e.crc;
      comment_.version = e.version;
      comment_.dictionary_size = e.dictionary_size;
      break;
    }
    pos_ = block.next;
  }
  pos_ = keep;
}

ArchiveStatus ArchiveReader::ReadBlock(Block& block) {
  if (first_entry_at_ == pos_ && volumes_->Index() == 0) {
    first_entry_at_ = -1;
    block = std::move(first_entry_);
    return ArchiveStatus::kOk;
  }
  return FromHeader(rar::ReadBlock(format_, volumes_->File(), pos_, block));
}

ArchiveStatus ArchiveReader::NextVolume(const std::string* continued) {
  ExpectedVolume expected;
  expected.index = volumes_->Index() + 1;
  expected.end_blocks = end_blocks_;
  expected.continued = continued;
  VolumeStep step = volumes_->OpenNext([&](const VolumeFile& file) {
    return IsExpectedVolume(SurveyVolume(file, format_), expected);
  });
  switch (step) {
    case VolumeStep::kOk: return ReadMain(false);
    case VolumeStep::kGaveUpMissing: return ArchiveStatus::kGaveUp;
    case VolumeStep::kGaveUpWrong: return ArchiveStatus::kBadVolume;
  }
  return ArchiveStatus::kGaveUp;
}

ArchiveStatus ArchiveReader::NextEntry(EntryHeader& entry) {
  if (finished_) return data_status_ != ArchiveStatus::kOk ? data_status_ : ArchiveStatus::kEnd;
  ArchiveStatus skipped = SkipData();
  if (skipped != ArchiveStatus::kOk) return skipped;
  for (;;) {
    Block block;
    ArchiveStatus status = ReadBlock(block);
    if (status == ArchiveStatus::kEnd) {
      // No end-of-archive header: cut short, in an archive whose volumes
      // have one (RAR 5 always, single volumes too); in old sets, which have
      // none, another volume follows when the set shows one (it is then
      // asked for if missing), else the archive ends here.
      if (end_blocks_) return Fail(ArchiveStatus::kBrokenHeader);
      if (volume_set_ && volumes_->MoreFollow()) {
        status = NextVolume(nullptr);
        if (status != ArchiveStatus::kOk) return Fail(status);
        continue;
      }
      finished_ = true;
      return ArchiveStatus::kEnd;
    }
    if (status != ArchiveStatus::kOk) return status;
    switch (block.kind) {
      case BlockKind::kEndOfVolume:
        if (block.next_volume) {
          status = NextVolume(nullptr);
          if (status != ArchiveStatus::kOk) return Fail(status);
          continue;
        }
        finished_ = true;
        return ArchiveStatus::kEnd;
      case BlockKind::kEntry:
        pos_ = block.next;
        // The rest of an entry begun in a volume before: the archive was
        // opened at a volume that is not its first, or the volume changed
        // after it was checked. Passing over it would lose the entry.
        if (block.entry.split_before) return Fail(ArchiveStatus::kBadVolume);
        part_ = block.entry;
        if (format_ == Format::kRar14) {
          // The old container's entries go on from the one before in a solid
          // archive, whatever their own flag says: every compressed entry but
          // the first.
          bool packed = !part_.stored && part_.kind == EntryKind::kFile;
          part_.solid = solid_ && packed && packed_before_;
          packed_before_ = packed_before_ || packed;
        }
        part_read_ = 0;
        entry_open_ = true;
        data_status_ = ArchiveStatus::kOk;
        entry = part_;
        return ArchiveStatus::kOk;
      default:
        pos_ = block.next;
        continue;
    }
  }
}

ArchiveStatus ArchiveReader::Fail(ArchiveStatus status) {
  data_status_ = status;
  finished_ = true;
  return status;
}

ArchiveStatus ArchiveReader::NextPart() {
  ArchiveStatus status = NextVolume(&part_.name);
  if (status != ArchiveStatus::kOk) return status;
  for (;;) {
    Block block;
    status = ReadBlock(block);
    if (status == ArchiveStatus::kEnd) return ArchiveStatus::kBrokenHeader;
    if (status != ArchiveStatus::kOk) return status;
    if (block.kind == BlockKind::kEndOfVolume) return ArchiveStatus::kBrokenHeader;
    pos_ = block.next;
    if (block.kind != BlockKind::kEntry) continue;
    // The volume was checked to go on with this entry; it may have changed since.
    if (!block.entry.split_before || block.entry.name != part_.name) return ArchiveStatus::kBadVolume;
    part_ = block.entry;
    part_read_ = 0;
    return ArchiveStatus::kOk;
  }
}

ArchiveStatus ArchiveReader::SkipData() {
  while (entry_open_) {
    if (!part_.split_after) {
      entry_open_ = false;
      break;
    }
    ArchiveStatus status = NextPart();
    if (status != ArchiveStatus::kOk) {
      entry_open_ = false;
      data_status_ = status;
      finished_ = true;
      return status;
    }
  }
  return ArchiveStatus::kOk;
}

std::ptrdiff_t ArchiveReader::EntryData::Read(std::uint8_t* buffer, std::size_t size) {
  ArchiveReader& r = reader_;
  for (;;) {
    if (!r.entry_open_) return r.data_status_ == ArchiveStatus::kOk ? 0 : -1;
    std::uint64_t left = r.part_.packed_size - r.part_read_;
    if (left > 0) {
      if (size == 0) return 0;
      std::size_t want = left < size ? static_cast<std::size_t>(left) : size;
      std::ptrdiff_t n = r.volumes_->File().ReadSomeAt(
          r.part_.data_offset + static_cast<std::int64_t>(r.part_read_), buffer, want);
      if (n <= 0) {
        // Cut short, or unreadable.
        r.data_status_ = n < 0 ? ArchiveStatus::kReadError : ArchiveStatus::kBrokenHeader;
        r.entry_open_ = false;
        r.finished_ = true;
        return -1;
      }
      r.part_read_ += static_cast<std::uint64_t>(n);
      return n;
    }
    if (!r.part_.split_after) return 0;
    ArchiveStatus status = r.NextPart();
    if (status != ArchiveStatus::kOk) {
      r.data_status_ = status;
      r.entry_open_ = false;
      r.finished_ = true;
      return -1;
    }
  }
}

}  // namespace installer::rar
