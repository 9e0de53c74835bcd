// The UnRAR-style functions over libarchive.
#include "install/rar_unit.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "install/rar_comment.h"
#include "install/rar_entry_writer.h"
#include "install/rar_headers.h"
#include "install/rar_locale.h"
#include "install/rar_volumes.h"

namespace installer::rar {
namespace {

struct Archive {
  ArchiveFacts facts;
  std::unique_ptr<VolumeSet> volumes;
  archive* reader = nullptr;
  archive_entry* entry = nullptr;  // owned by the reader
  std::unique_ptr<EntryWriter> writer;           // below the current directory
  std::unique_ptr<EntryWriter> explicit_writer;  // where DestPath/DestName say
  PROCESSDATAPROC on_data = nullptr;
  EntryCheck check;         // what the current entry's own header says
  unsigned check_volume = 0;  // and the volume holding that header
  bool have_entry = false;  // a header read and its entry not yet processed
  bool finished = false;

  ~Archive() {
    if (reader != nullptr) archive_read_free(reader);
  }
};

bool Contains(const char* text, const char* part) {
  return text != nullptr && std::strstr(text, part) != nullptr;
}

// What the decoder cannot do rather than what is damaged.
bool Unsupported(const char* message) {
  return Contains(message, "ncrypt") || Contains(message, "olid archive support") ||
         Contains(message, "nsupported") || Contains(message, "not supported");
}

// The code for a failure reported by the reader: below libarchive first (a
// volume given up, a read error), then by libarchive's own account.
int ReadFailureCode(Archive& arc, int otherwise) {
  if (arc.volumes->GaveUp()) return ERAR_EOPEN;
  if (arc.volumes->ReadFailed()) return ERAR_EREAD;
  if (archive_errno(arc.reader) == ENOMEM) return ERAR_NO_MEMORY;
  const char* message = archive_error_string(arc.reader);
  if (Contains(message, "CRC") || Contains(message, "hecksum")) return ERAR_BAD_DATA;
  if (Unsupported(message)) return ERAR_UNKNOWN_FORMAT;
  return otherwise;
}

// A new reader over the volumes from `first` on.
int StartReader(Archive& arc, unsigned first) {
  if (arc.reader != nullptr) archive_read_free(arc.reader);
  arc.reader = archive_read_new();
  if (arc.reader == nullptr) return ERAR_NO_MEMORY;
  if (arc.facts.format == Format::kRar5)
    archive_read_support_format_rar5(arc.reader);
  else
    archive_read_support_format_rar(arc.reader);
  if (arc.volumes->Open(arc.reader, first) == ARCHIVE_OK) return ERAR_SUCCESS;
  if (Contains(archive_error_string(arc.reader), "Unrecognized")) return ERAR_BAD_ARCHIVE;
  return ReadFailureCode(arc, ERAR_BAD_DATA);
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

unsigned DosTime(time_t t) {
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr || tm.tm_year < 80 || tm.tm_year > 207) return 0;
  return static_cast<unsigned>((tm.tm_year - 80) << 25 | (tm.tm_mon + 1) << 21 |
                               tm.tm_mday << 16 | tm.tm_hour << 11 | tm.tm_min << 5 |
                               tm.tm_sec / 2);
}

void SetComment(RAROpenArchiveData& data, const ArchiveFacts& facts) {
  data.CmtSize = 0;
  data.CmtState = 0;
  CommentText comment = ReadComment(facts.comment, facts.format);
  if (comment.status == CommentStatus::kNone || data.CmtBuf == nullptr || data.CmtBufSize == 0)
    return;
  if (comment.status == CommentStatus::kBroken) {
    data.CmtState = ERAR_BAD_DATA;
    return;
  }
  CopyText(data.CmtBuf, data.CmtBufSize, comment.text);
  data.CmtSize = static_cast<unsigned>(std::strlen(data.CmtBuf) + 1);
  data.CmtState = comment.text.size() + 1 > data.CmtBufSize ? ERAR_SMALL_BUF : 1;
}

int OpenFailure(const ArchiveFacts& facts) {
  using Verdict = ArchiveFacts::Verdict;
  switch (facts.verdict) {
    case Verdict::kNotRar: return ERAR_BAD_ARCHIVE;
    case Verdict::kBrokenHeader: return ERAR_BAD_DATA;
    case Verdict::kEncryptedHeaders: return ERAR_UNKNOWN_FORMAT;
    case Verdict::kOk: break;
  }
  // libarchive reads no RAR 1.5-4.x solid entry after the first one.
  if (facts.format == Format::kRar4 && facts.solid) return ERAR_UNKNOWN_FORMAT;
  return ERAR_SUCCESS;
}

void FillHeader(Archive& arc, RARHeaderData& header) {
  archive_entry* e = arc.entry;
  const char* name = archive_entry_pathname_utf8(e);
  if (name == nullptr) name = archive_entry_pathname(e);
  CopyText(header.ArcName, sizeof header.ArcName, arc.volumes->Name(arc.volumes->Current()));
  CopyText(header.FileName, sizeof header.FileName, name != nullptr ? name : "");
  mode_t mode = archive_entry_mode(e);
  header.Flags = 0;
  if (archive_entry_is_data_encrypted(e)) header.Flags |= 0x04;
  if (S_ISDIR(mode)) header.Flags |= 0xe0;
  header.PackSize = 0;
  header.UnpSize = static_cast<unsigned>(archive_entry_size(e) & 0xffffffffu);
  header.HostOS = 3;
  header.FileCRC = 0;
  header.FileTime = DosTime(archive_entry_mtime(e));
  header.UnpVer = arc.facts.format == Format::kRar5 ? 50 : 29;
  header.Method = 0;
  header.FileAttr = mode;
  header.CmtSize = 0;
  header.CmtState = 0;
}

// Reads the current entry's header ourselves for its CRC32, which libarchive
// does not check for stored data.
void FindCheck(Archive& arc) {
  arc.check = {};
  unsigned index = 0;
  std::int64_t offset = 0;
  if (!arc.volumes->Locate(archive_read_header_position(arc.reader), index, offset)) return;
  for (unsigned i = index; i <= arc.volumes->Current() && !arc.check.found; ++i) {
    bool fresh = false;
    int fd = arc.volumes->VolumeFd(i, fresh);
    if (fd < 0) return;
    arc.check = i == index ? ReadEntryCheck(fd, offset, arc.facts.format)
                           : FirstEntryCheck(fd, arc.facts.format);
    arc.check_volume = i;
    if (fresh) close(fd);
  }
}

// Whether the data handed on matches the entry's CRC32. Of an entry split
// across volumes, the last part holds the CRC32 of the whole; each further
// part is the first entry of the next volume.
bool DataIntact(Archive& arc, const EntryWriter& writer) {
  if (archive_entry_size_is_set(arc.entry) && writer.Bytes() != archive_entry_size(arc.entry))
    return false;
  EntryCheck check = arc.check;
  for (unsigned v = arc.check_volume + 1; check.found && check.split_after; ++v) {
    bool fresh = false;
    int fd = v <= arc.volumes->Current() ? arc.volumes->VolumeFd(v, fresh) : -1;
    check = fd >= 0 ? FirstEntryCheck(fd, arc.facts.format) : EntryCheck{};
    if (fresh && fd >= 0) close(fd);
  }
  return !check.found || !check.has_crc || check.crc == writer.Crc();
}

int EntryWriteCode(WriteOutcome outcome, Archive& arc, const EntryWriter& writer) {
  int error = writer.LastErrno();
  bool disk_full = error == ENOSPC || error == EDQUOT;
  switch (outcome) {
    case WriteOutcome::kDone:
      if (arc.volumes->GaveUp()) return ERAR_EOPEN;  // the data stopped short at it
      if (arc.volumes->ReadFailed()) return ERAR_EREAD;
      if (archive_entry_filetype(arc.entry) == AE_IFREG && !DataIntact(arc, writer))
        return ERAR_BAD_DATA;
      return ERAR_SUCCESS;
    case WriteOutcome::kReadFailed: return ReadFailureCode(arc, ERAR_BAD_DATA);
    case WriteOutcome::kCreateFailed:
      if (error == ENOMEM) return ERAR_NO_MEMORY;
      return disk_full ? ERAR_EWRITE : ERAR_ECREATE;
    case WriteOutcome::kWriteFailed: return ERAR_EWRITE;
    case WriteOutcome::kCloseFailed: return disk_full ? ERAR_EWRITE : ERAR_ECLOSE;
    case WriteOutcome::kStopped: return ERAR_UNKNOWN;
  }
  return ERAR_UNKNOWN;
}

}  // namespace
}  // namespace installer::rar

using installer::rar::Archive;

HANDLE RAROpenArchive(RAROpenArchiveData* data) {
  using namespace installer::rar;
  if (data == nullptr) return nullptr;
  Utf8Names utf8;
  data->CmtSize = 0;
  data->CmtState = 0;
  if (data->ArcName == nullptr) {
    data->OpenResult = ERAR_EOPEN;
    return nullptr;
  }
  int fd = open(data->ArcName, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    data->OpenResult = (fd < 0 && errno == ENOMEM) ? ERAR_NO_MEMORY : ERAR_EOPEN;
    if (fd >= 0) close(fd);
    return nullptr;
  }
  ArchiveFacts facts = ReadArchiveFacts(fd);
  close(fd);
  if (int failure = OpenFailure(facts)) {
    data->OpenResult = failure;
    return nullptr;
  }

  auto arc = std::unique_ptr<Archive>(new (std::nothrow) Archive);
  if (arc == nullptr) {
    data->OpenResult = ERAR_NO_MEMORY;
    return nullptr;
  }
  arc->facts = facts;
  arc->volumes = std::make_unique<VolumeSet>(data->ArcName, facts.format, facts.volume,
                                             facts.new_numbering);
  if (int failure = StartReader(*arc, 0)) {
    data->OpenResult = failure;
    return nullptr;
  }
  arc->writer = std::make_unique<EntryWriter>(true);
  SetComment(*data, facts);
  data->OpenResult = ERAR_SUCCESS;
  return arc.release();
}

int RARCloseArchive(HANDLE handle) {
  using namespace installer::rar;
  auto* arc = static_cast<Archive*>(handle);
  if (arc == nullptr) return ERAR_ECLOSE;
  Utf8Names utf8;
  bool closed = arc->writer->Close();
  if (arc->explicit_writer != nullptr) closed = arc->explicit_writer->Close() && closed;
  delete arc;
  return closed ? ERAR_SUCCESS : ERAR_ECLOSE;
}

int RARReadHeader(HANDLE handle, RARHeaderData* header) {
  using namespace installer::rar;
  auto* arc = static_cast<Archive*>(handle);
  if (arc == nullptr || header == nullptr) return ERAR_UNKNOWN;
  Utf8Names utf8;
  arc->have_entry = false;
  if (arc->finished) return ERAR_END_ARCHIVE;
  for (;;) {
    int r = archive_read_next_header(arc->reader, &arc->entry);
    if (r == ARCHIVE_EOF) {
      if (arc->volumes->GaveUp()) return ERAR_EOPEN;
      // libarchive ends a RAR 1.5-4.x archive at the first end-of-archive
      // block, even one that announces a next volume: go on from there with a
      // new reader, which is right because no entry spans that boundary.
      unsigned current = arc->volumes->Current();
      if (arc->facts.format == Format::kRar4 && arc->volumes->DeclaresNext(current)) {
        if (int failure = StartReader(*arc, current + 1)) return failure;
        continue;
      }
      arc->finished = true;
      return ERAR_END_ARCHIVE;
    }
    if (r < ARCHIVE_WARN) return ReadFailureCode(*arc, ERAR_BAD_DATA);
    break;
  }
  FillHeader(*arc, *header);
  FindCheck(*arc);
  arc->have_entry = true;
  return ERAR_SUCCESS;
}

int RARProcessFile(HANDLE handle, int operation, char* dest_path, char* dest_name) {
  using namespace installer::rar;
  auto* arc = static_cast<Archive*>(handle);
  if (arc == nullptr || !arc->have_entry) return ERAR_UNKNOWN;
  arc->have_entry = false;
  Utf8Names utf8;
  if (operation == RAR_SKIP) {
    if (archive_read_data_skip(arc->reader) < ARCHIVE_WARN) return ReadFailureCode(*arc, ERAR_BAD_DATA);
    return ERAR_SUCCESS;
  }
  // Encrypted data is not something this library can unpack.
  if (archive_entry_is_data_encrypted(arc->entry)) return ERAR_UNKNOWN_FORMAT;

  const char* stored = archive_entry_pathname(arc->entry);
  std::string safe = SafeRelativeName(stored != nullptr ? stored : "");
  std::string path = safe, link_prefix;
  EntryWriter* writer = arc->writer.get();
  bool explicit_place = (dest_path != nullptr && *dest_path) || (dest_name != nullptr && *dest_name);
  if (explicit_place) {
    if (arc->explicit_writer == nullptr) arc->explicit_writer = std::make_unique<EntryWriter>(false);
    writer = arc->explicit_writer.get();
    if (dest_path != nullptr && *dest_path) {
      link_prefix = std::string(dest_path) + "/";
      path = link_prefix + safe;
    }
    if (dest_name != nullptr && *dest_name) path = dest_name;
  }
  bool test_only = operation == RAR_TEST;
  if (!test_only && path.empty()) {
    // Nothing of the name is left to create: the destination itself.
    if (S_ISDIR(archive_entry_mode(arc->entry))) return ERAR_SUCCESS;
    return ERAR_ECREATE;
  }
  WriteOutcome outcome =
      writer->Write(arc->reader, arc->entry, path, link_prefix, arc->on_data, test_only);
  int code = EntryWriteCode(outcome, *arc, *writer);
  // A file whose data failed is not left looking like the entry.
  if (code != ERAR_SUCCESS) writer->Discard();
  return code;
}

void RARSetChangeVolProc(HANDLE handle, CHANGEVOLPROC proc) {
  if (auto* arc = static_cast<Archive*>(handle)) arc->volumes->SetChangeVolumeProc(proc);
}

void RARSetProcessDataProc(HANDLE handle, PROCESSDATAPROC proc) {
  if (auto* arc = static_cast<Archive*>(handle)) arc->on_data = proc;
}
