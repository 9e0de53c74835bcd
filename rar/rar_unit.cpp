// The UnRAR-style functions on the RAR engine: the archive reader walks the
// headers across volumes, the decoders unpack, the entry writer puts files in
// place, and every entry's data is checked against its stored CRC32 or
// BLAKE2sp.
#include "rar/rar_unit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "rar/archive_comment.h"
#include "rar/archive_reader.h"
#include "rar/blake2sp.h"
#include "rar/checksum16.h"
#include "rar/committed_checks.h"
#include "rar/crc32.h"
#include "rar/decoder_set.h"
#include "rar/entry_name.h"
#include "rar/entry_writer.h"

namespace installer::rar {
namespace {

constexpr std::size_t kBlockSize = 128 * 1024;  // stored data per data callback
constexpr std::size_t kLongestCallbackBlock = 4 << 20;
constexpr std::uint64_t kLongestLinkTarget = 64 * 1024;

struct Archive {
  ArchiveReader reader;
  EntryHeader entry;
  bool have_entry = false;  // a header read and its entry not yet processed
  EntryWriter writer;
  PROCESSDATAPROC on_data = nullptr;
  DecoderSet decoders;
  // A stored entry's data on its way to the sink: as large as the largest
  // stored entry met so far, up to kBlockSize, and never cleared (every byte
  // handed on was read into it first).
  std::unique_ptr<std::uint8_t[]> buffer;
  std::size_t buffer_size = 0;
  CommittedChecks committed;  // the files put in place (or tested good): link and copy sources
};

// Where the unpacked data goes: its check values are taken, it is written
// (or kept, for a link's target) and handed to the data callback.
class EntrySink : public OutputSink {
 public:
  EntrySink(EntryWriter* writer, PROCESSDATAPROC on_data, bool keep_window, bool hash)
      : writer_(writer), on_data_(on_data), keep_window_(keep_window) {
    // The hash's eight leaves are set up only for an entry that keeps one.
    if (hash) blake2_.emplace();
  }

  bool Write(const std::uint8_t* data, std::size_t size) override {
    bytes_ += size;
    crc_ = Crc32(crc_, data, size);
    if (checksum16_) sum16_ = Checksum16(sum16_, data, size);
    if (blake2_) blake2_->Update(data, size);
    if (keep_ != nullptr) {
      if (keep_->size() + size > kLongestLinkTarget) return false;
      keep_->append(reinterpret_cast<const char*>(data), size);
    }
    if (write_failed_) return true;  // decoding on for the window of a solid archive
    if (writer_ != nullptr && writer_->Write(data, size) != WriteResult::kOk) {
      write_failed_ = true;
      return keep_window_;
    }
    while (on_data_ != nullptr && size > 0) {
      std::size_t n = size < kLongestCallbackBlock ? size : kLongestCallbackBlock;
      if (on_data_(const_cast<std::uint8_t*>(data), static_cast<int>(n)) == 0) {
        stopped_ = true;
        return false;
      }
      data += n;
      size -= n;
    }
    return true;
  }

  void KeepIn(std::string* keep) { keep_ = keep; }
  // Also sums the data as RAR 1.3/1.4 checks it.
  void SumAsWell() { checksum16_ = true; }
  std::uint16_t Sum16() const { return sum16_; }
  std::uint64_t Bytes() const { return bytes_; }
  std::uint32_t Crc() const { return crc_; }
  bool Hashing() const { return blake2_.has_value(); }
  std::array<std::uint8_t, 32> Blake2() { return blake2_->Final(); }
  bool WriteFailed() const { return write_failed_; }
  bool Stopped() const { return stopped_; }

 private:
  EntryWriter* writer_;
  PROCESSDATAPROC on_data_;
  bool keep_window_;
  std::string* keep_ = nullptr;
  std::uint64_t bytes_ = 0;
  std::uint32_t crc_ = 0;
  bool checksum16_ = false;
  std::uint16_t sum16_ = 0;
  std::optional<Blake2sp> blake2_;
  bool write_failed_ = false;
  bool stopped_ = false;
};

class NullSink : public OutputSink {
 public:
  bool Write(const std::uint8_t*, std::size_t) override { return true; }
};

int StatusCode(ArchiveStatus status) {
  switch (status) {
    case ArchiveStatus::kOk: return ERAR_SUCCESS;
    case ArchiveStatus::kEnd: return ERAR_END_ARCHIVE;
    case ArchiveStatus::kCannotOpen: return ERAR_EOPEN;
    case ArchiveStatus::kNoMemory: return ERAR_NO_MEMORY;
    case ArchiveStatus::kNotRar: return ERAR_BAD_ARCHIVE;
    case ArchiveStatus::kBrokenHeader: return ERAR_BAD_DATA;
    case ArchiveStatus::kEncryptedHeaders: return ERAR_UNKNOWN_FORMAT;
    case ArchiveStatus::kGaveUp: return ERAR_EOPEN;
    case ArchiveStatus::kBadVolume: return ERAR_BAD_ARCHIVE;
    case ArchiveStatus::kReadError: return ERAR_EREAD;
  }
  return ERAR_UNKNOWN;
}

// Copies `text` into `out` (room for `room` bytes with the NUL), cut so that
// no UTF-8 sequence is split.
void CopyText(char* out, std::size_t room, const std::string& text) {
  std::size_t n = std::min(text.size(), room - 1);
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80) --n;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

unsigned DosTime(std::int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr || tm.tm_year < 80 || tm.tm_year > 207) return 0;
  return static_cast<unsigned>((tm.tm_year - 80) << 25 | (tm.tm_mon + 1) << 21 | tm.tm_mday << 16 |
                               tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

void SetComment(RAROpenArchiveData& data, const ArchiveReader& reader) {
  data.CmtSize = 0;
  data.CmtState = 0;
  if (!reader.comment().present || data.CmtBuf == nullptr || data.CmtBufSize == 0) return;
  CommentText comment = ReadComment(reader.comment(), reader.format());
  if (comment.status == CommentStatus::kNone) return;
  if (comment.status == CommentStatus::kBroken) {
    data.CmtState = ERAR_BAD_DATA;
    return;
  }
  CopyText(data.CmtBuf, data.CmtBufSize, comment.text);
  data.CmtSize = static_cast<unsigned>(std::strlen(data.CmtBuf) + 1);
  data.CmtState = comment.text.size() + 1 > data.CmtBufSize ? ERAR_SMALL_BUF : 1;
}

void FillHeader(const Archive& arc, RARHeaderData& header) {
  const EntryHeader& e = arc.entry;
  std::string name = e.name;
  for (char& c : name)
    if (c == '\\') c = '/';
  CopyText(header.ArcName, sizeof header.ArcName, arc.reader.VolumeName());
  CopyText(header.FileName, sizeof header.FileName, name);
  header.Flags = (e.split_before ? 0x01 : 0) | (e.split_after ? 0x02 : 0) |
                 (e.encrypted ? 0x04 : 0) | (e.solid ? 0x10 : 0) |
                 (e.kind == EntryKind::kDirectory ? 0xe0 : 0);
  // A symbolic link's size is its target's length, as the system gives it;
  // a hard link or copy has its source's size, which its header gives.
  std::uint64_t size = e.kind == EntryKind::kSymlink && !e.link_target_in_data
                           ? e.link_target.size()
                           : e.unpacked_size;
  header.PackSize = static_cast<unsigned>(e.packed_size & 0xffffffffu);
  header.PackSizeHigh = static_cast<unsigned>(e.packed_size >> 32);
  header.UnpSize = static_cast<unsigned>(size & 0xffffffffu);
  header.UnpSizeHigh = static_cast<unsigned>(size >> 32);
  header.HostOS = 3;
  header.FileCRC = e.has_crc ? e.crc : e.has_checksum16 ? e.checksum16 : 0;
  header.CheckStored = (e.has_crc ? 0x01u : 0u) | (e.has_blake2 ? 0x02u : 0u) |
                       (e.has_checksum16 ? 0x04u : 0u);
  header.FileTime = e.dos_time != 0 ? e.dos_time : e.has_mtime ? DosTime(e.mtime) : 0;
  header.UnpVer = e.version;
  header.Method = e.method;
  header.FileAttr = e.mode;
  header.CmtSize = 0;
  header.CmtState = 0;
}

// Whether the entry's data is written out (a file), or is its target (a link
// that keeps it as data): such data must carry a check value.
bool CarriesData(const EntryHeader& e) {
  return e.kind == EntryKind::kFile || (e.kind == EntryKind::kSymlink && e.link_target_in_data);
}

// Whether the header carries a check value this library can verify.
bool HasCheck(const EntryHeader& e) { return e.has_crc || e.has_blake2 || e.has_checksum16; }

// Whether the entry has packed data that a decoder must go through.
bool Compressed(const EntryHeader& e) {
  return !e.stored && e.kind != EntryKind::kDirectory && (e.packed_size > 0 || e.split_after);
}

// Unpacks the current entry's data into `sink`. The decoder's status, with
// kUnsupported also for an encrypted entry's data.
DecodeStatus Unpack(Archive& arc, OutputSink& sink, bool& no_memory) {
  const EntryHeader& e = arc.entry;
  no_memory = false;
  if (e.stored) {
    // A split entry's size in this volume says nothing of its further parts.
    const std::size_t wanted = e.split_after || e.packed_size >= kBlockSize
                                   ? kBlockSize
                                   : std::max<std::size_t>(static_cast<std::size_t>(e.packed_size), 1);
    if (arc.buffer_size < wanted) {
      arc.buffer.reset(new (std::nothrow) std::uint8_t[wanted]);
      arc.buffer_size = arc.buffer != nullptr ? wanted : 0;
      if (arc.buffer == nullptr) {
        no_memory = true;
        return DecodeStatus::kNoMemory;
      }
    }
    for (;;) {
      std::ptrdiff_t n = arc.reader.Data().Read(arc.buffer.get(), arc.buffer_size);
      if (n < 0) return DecodeStatus::kReadError;
      if (n == 0) return DecodeStatus::kOk;
      if (!sink.Write(arc.buffer.get(), static_cast<std::size_t>(n))) return DecodeStatus::kStopped;
    }
  }
  DecodeStatus status;
  bool continues = false;
  Decoder* decoder = arc.decoders.Get(e.version, e.dictionary_size, e.solid, continues, status);
  if (decoder == nullptr) {
    no_memory = status == DecodeStatus::kNoMemory;
    return status;
  }
  // A solid entry whose predecessor did not come out whole cannot be right.
  if (e.solid && !continues) {
    arc.decoders.Finished(e.version, false);
    return DecodeStatus::kBadData;
  }
  std::uint64_t size = e.size_known ? e.unpacked_size : kUnknownSize;
  status = decoder->Decode(arc.reader.Data(), sink, size, e.solid);
  arc.decoders.Finished(e.version, status == DecodeStatus::kOk);
  return status;
}

// Passes over the current entry; in a solid archive a compressed entry is
// still decoded, so that the entries after it find the window they expect.
void KeepWindow(Archive& arc) {
  const EntryHeader& e = arc.entry;
  if (arc.reader.solid() && Compressed(e) && !e.encrypted) {
    NullSink null;
    bool no_memory;
    Unpack(arc, null, no_memory);
  }
}

int SkipEntry(Archive& arc) {
  KeepWindow(arc);
  return StatusCode(arc.reader.SkipData());
}

int CreateCode(WriteResult result, int error) {
  if (result == WriteResult::kOk) return ERAR_SUCCESS;
  bool disk_full = error == ENOSPC || error == EDQUOT;
  switch (result) {
    case WriteResult::kCreateFailed:
      if (error == ENOMEM) return ERAR_NO_MEMORY;
      return disk_full ? ERAR_EWRITE : ERAR_ECREATE;
    case WriteResult::kWriteFailed: return ERAR_EWRITE;
    case WriteResult::kCloseFailed: return disk_full ? ERAR_EWRITE : ERAR_ECLOSE;
    case WriteResult::kChanged: return ERAR_BAD_DATA;
    case WriteResult::kOk: break;
  }
  return ERAR_SUCCESS;
}

// The data of the current entry, through `sink`, checked: 0 or the failure's code.
int UnpackChecked(Archive& arc, EntrySink& sink) {
  const EntryHeader& e = arc.entry;
  bool no_memory = false;
  DecodeStatus status = Unpack(arc, sink, no_memory);
  switch (status) {
    case DecodeStatus::kOk: break;
    case DecodeStatus::kBadData: return ERAR_BAD_DATA;
    case DecodeStatus::kReadError: {
      int code = StatusCode(arc.reader.DataStatus());
      return code == ERAR_SUCCESS || code == ERAR_END_ARCHIVE ? ERAR_BAD_DATA : code;
    }
    case DecodeStatus::kStopped:
      if (sink.Stopped()) return ERAR_UNKNOWN;
      if (sink.WriteFailed()) return ERAR_EWRITE;
      return ERAR_BAD_DATA;
    case DecodeStatus::kNoMemory: return ERAR_NO_MEMORY;
    case DecodeStatus::kUnsupported: return no_memory ? ERAR_NO_MEMORY : ERAR_UNKNOWN_FORMAT;
  }
  if (sink.Stopped()) return ERAR_UNKNOWN;
  if (sink.WriteFailed()) return ERAR_EWRITE;
  // The check values are in the header of the entry's last part.
  int skipped = StatusCode(arc.reader.SkipData());
  if (skipped != ERAR_SUCCESS) return skipped;
  const EntryHeader& last = arc.reader.LastPart();
  if (!HasCheck(last)) return ERAR_UNKNOWN_FORMAT;
  if (e.size_known && sink.Bytes() != e.unpacked_size) return ERAR_BAD_DATA;
  if (last.has_crc && sink.Crc() != last.crc) return ERAR_BAD_DATA;
  if (last.has_checksum16 && sink.Sum16() != last.checksum16) return ERAR_BAD_DATA;
  if (last.has_blake2 && sink.Hashing() && sink.Blake2() != last.blake2) return ERAR_BAD_DATA;
  return ERAR_SUCCESS;
}

// The key under which a file placed at `place` is remembered as a source of
// hard links and copies: its judged parts joined by "/", which no part holds.
std::uint64_t KeyOf(const Place& place) {
  std::string relative;
  for (const std::string& part : place.parts) {
    if (!relative.empty()) relative += '/';
    relative += part;
  }
  return NameKey(place.base, relative);
}

// Ends the processing of an entry whose data was not gone through: in a
// solid archive it is still decoded, for the entries after it.
int PassOver(Archive& arc, int code) {
  KeepWindow(arc);
  return code;
}

// Where the entry goes: its judged parts below `dest_path`, or the caller's
// own full name `dest_name`.
Place EntryPlace(const EntryHeader& e, const char* dest_path, const char* dest_name) {
  Place place{"", e.parts};
  if (dest_path != nullptr && *dest_path) place.base = dest_path;
  if (dest_name != nullptr && *dest_name) {
    std::string full = dest_name;
    std::size_t slash = full.rfind('/');
    place.base = slash == std::string::npos ? "" : slash == 0 ? "/" : full.substr(0, slash);
    std::string last = slash == std::string::npos ? full : full.substr(slash + 1);
    place.parts.clear();
    if (!last.empty() && last != "." && last != "..") place.parts.push_back(std::move(last));
  }
  return place;
}

// Keeps what a file put in place at `place` holds, for the hard links and
// copies that may name it later. Only RAR 5 archives have those: a RAR
// 1.5-4.x archive of any number of files keeps nothing.
void RememberSource(Archive& arc, const Place& place, const DataCheck& check) {
  if (arc.reader.format() == Format::kRar5) arc.committed.Remember(KeyOf(place), check);
}

int ProcessEntry(Archive& arc, int operation, const char* dest_path, const char* dest_name) {
  const EntryHeader& e = arc.entry;
  // Encrypted data is not something this library can unpack: no password.
  if (e.encrypted) {
    if (Compressed(e)) arc.decoders.Finished(e.version, false);
    return ERAR_UNKNOWN_FORMAT;
  }
  bool test_only = operation == RAR_TEST;
  Place place = EntryPlace(e, dest_path, dest_name);
  bool own_name = dest_name != nullptr && *dest_name;
  if (!test_only) {
    // A refused name makes nothing; nothing left of a name is the
    // destination itself, which only a folder entry may name.
    if (e.name_refused && !own_name) return PassOver(arc, ERAR_ECREATE);
    if (place.parts.empty())
      return PassOver(arc, e.kind == EntryKind::kDirectory ? ERAR_SUCCESS : ERAR_ECREATE);
  }
  // Data that nothing can check is not written; a split entry's check values
  // are in its last part, which UnpackChecked reads.
  if (CarriesData(e) && !e.split_after && !HasCheck(e)) return PassOver(arc, ERAR_UNKNOWN_FORMAT);
  EntryWriter& writer = arc.writer;
  // RAR 5 keeps a BLAKE2sp in the last part's header, if it keeps one.
  bool hash = e.has_blake2 || (e.split_after && arc.reader.format() == Format::kRar5);

  switch (e.kind) {
    case EntryKind::kDirectory:
      if (test_only) return PassOver(arc, ERAR_SUCCESS);
      return PassOver(arc, CreateCode(writer.MakeFolder(place, e), writer.LastErrno()));
    case EntryKind::kHardlink:
    case EntryKind::kFileCopy: {
      // Made only from a file of this run, and only while it still holds what
      // was extracted: the link's own header gives no check value of its data.
      if (e.target_refused) return PassOver(arc, ERAR_ECREATE);
      Place target{place.base, e.target_parts};
      const DataCheck* source = arc.committed.Find(KeyOf(target));
      if (source == nullptr) return PassOver(arc, ERAR_ECREATE);
      DataCheck check = *source;
      if (!test_only) {
        WriteResult r = e.kind == EntryKind::kHardlink ? writer.MakeHardlink(place, target, e, check)
                                                        : writer.MakeCopy(place, target, e, check);
        int code = CreateCode(r, writer.LastErrno());
        if (code != ERAR_SUCCESS) return PassOver(arc, code);
      }
      RememberSource(arc, place, check);
      return PassOver(arc, ERAR_SUCCESS);
    }
    case EntryKind::kSymlink:
      if (!e.link_target_in_data) {
        if (test_only) return PassOver(arc, ERAR_SUCCESS);
        if (e.target_refused) return PassOver(arc, ERAR_ECREATE);
        return PassOver(arc, CreateCode(writer.MakeSymlink(place, e.link_target, e), writer.LastErrno()));
      } else {
        std::string target;
        EntrySink sink(nullptr, nullptr, arc.reader.solid(), hash);
        sink.KeepIn(&target);
        if (e.has_checksum16) sink.SumAsWell();
        int code = UnpackChecked(arc, sink);
        if (code != ERAR_SUCCESS || test_only) return code;
        // The target came with the data: judged now, as a header's would be.
        if (!LinkStaysInside(e.parts, target)) return ERAR_ECREATE;
        return CreateCode(writer.MakeSymlink(place, target, e), writer.LastErrno());
      }
    case EntryKind::kFile: break;
  }

  if (!test_only) {
    WriteResult begun = writer.Begin(place);
    if (begun != WriteResult::kOk) return PassOver(arc, CreateCode(begun, writer.LastErrno()));
  }
  EntrySink sink(test_only ? nullptr : &writer, arc.on_data, arc.reader.solid(), hash);
  if (e.has_checksum16) sink.SumAsWell();
  int code = UnpackChecked(arc, sink);
  if (code != ERAR_SUCCESS) {
    if (!test_only) writer.Abort();
    return code;
  }
  if (!test_only) code = CreateCode(writer.Commit(e), writer.LastErrno());
  if (code == ERAR_SUCCESS) RememberSource(arc, place, DataCheck{sink.Bytes(), sink.Crc()});
  return code;
}

}  // namespace
}  // namespace installer::rar

using installer::rar::Archive;

HANDLE RAROpenArchive(RAROpenArchiveData* data) {
  using namespace installer::rar;
  if (data == nullptr) return nullptr;
  data->CmtSize = 0;
  data->CmtState = 0;
  if (data->ArcName == nullptr) {
    data->OpenResult = ERAR_EOPEN;
    return nullptr;
  }
  auto arc = std::unique_ptr<Archive>(new (std::nothrow) Archive);
  if (arc == nullptr) {
    data->OpenResult = ERAR_NO_MEMORY;
    return nullptr;
  }
  ArchiveStatus status = arc->reader.Open(data->ArcName);
  if (status != ArchiveStatus::kOk) {
    data->OpenResult = StatusCode(status);
    return nullptr;
  }
  SetComment(*data, arc->reader);
  data->OpenResult = ERAR_SUCCESS;
  return arc.release();
}

int RARCloseArchive(HANDLE handle) {
  auto* arc = static_cast<Archive*>(handle);
  if (arc == nullptr) return ERAR_ECLOSE;
  bool closed = arc->writer.Close();
  delete arc;
  return closed ? ERAR_SUCCESS : ERAR_ECLOSE;
}

int RARReadHeader(HANDLE handle, RARHeaderData* header) {
  using namespace installer::rar;
  auto* arc = static_cast<Archive*>(handle);
  if (arc == nullptr || header == nullptr) return ERAR_UNKNOWN;
  if (arc->have_entry) {
    arc->have_entry = false;
    SkipEntry(*arc);
  }
  ArchiveStatus status = arc->reader.NextEntry(arc->entry);
  if (status != ArchiveStatus::kOk) return StatusCode(status);
  FillHeader(*arc, *header);
  arc->have_entry = true;
  return ERAR_SUCCESS;
}

int RARProcessFile(HANDLE handle, int operation, char* dest_path, char* dest_name) {
  using namespace installer::rar;
  auto* arc = static_cast<Archive*>(handle);
  if (arc == nullptr || !arc->have_entry) return ERAR_UNKNOWN;
  arc->have_entry = false;
  if (operation == RAR_SKIP) return SkipEntry(*arc);
  return ProcessEntry(*arc, operation, dest_path, dest_name);
}

int RARGetLastSystemError(HANDLE handle) {
  auto* arc = static_cast<Archive*>(handle);
  return arc != nullptr ? arc->writer.LastErrno() : 0;
}

void RARSetChangeVolProc(HANDLE handle, CHANGEVOLPROC proc) {
  if (auto* arc = static_cast<Archive*>(handle)) arc->reader.SetVolumeProc(proc);
}

void RARSetProcessDataProc(HANDLE handle, PROCESSDATAPROC proc) {
  if (auto* arc = static_cast<Archive*>(handle)) arc->on_data = proc;
}
