// The volumes of an archive as one stream for libarchive: one data node per
// possible volume, each opened only when the data reaches it, with the volume
// callback told of every volume moved on to and asked for every one missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "install/rar_headers.h"
#include "install/rar_unit.h"

struct archive;

namespace installer::rar {

// The name of the volume after `name`: "x.part1.rar" -> "x.part2.rar" (any
// digit width, growing when needed), "x.rar" -> "x.r00", "x.r99" -> "x.s00".
// `new_numbering` chooses the first scheme when the name has a number before
// its extension.
std::string NextVolumeName(const std::string& name, bool new_numbering);

class VolumeSet {
 public:
  VolumeSet(std::string first_name, Format format, bool multi_volume, bool new_numbering);
  ~VolumeSet();
  VolumeSet(const VolumeSet&) = delete;
  VolumeSet& operator=(const VolumeSet&) = delete;

  // Gives `reader` (a new libarchive reader) the volumes from `first` on as
  // its data, and opens it. Returns libarchive's result.
  int Open(archive* reader, unsigned first);

  void SetChangeVolumeProc(CHANGEVOLPROC proc) { change_volume_ = proc; }

  // The volume whose data is being read, and its name.
  unsigned Current() const { return current_; }
  const std::string& Name(unsigned index);
  // Whether the volume `index` says that another follows it.
  bool DeclaresNext(unsigned index);

  // Where the reader's stream position `position` lies: which volume, and
  // where in it. False if no volume read so far holds it.
  bool Locate(std::int64_t position, unsigned& index, std::int64_t& offset) const;
  // A descriptor of volume `index` for reading headers (the open one, or a
  // fresh one that the caller closes when `fresh` is set); -1 if it cannot be
  // opened.
  int VolumeFd(unsigned index, bool& fresh);

  // What went wrong below libarchive, if anything.
  bool GaveUp() const { return gave_up_; }      // a volume missing and not supplied
  bool ReadFailed() const { return read_errno_ != 0; }

  void CloseFile();

 private:
  struct Node {
    VolumeSet* set;
    unsigned index;
  };
  static long Read(archive* a, void* client, const void** buffer);
  static std::int64_t Skip(archive* a, void* client, std::int64_t request);
  static int Switch(archive* a, void* from, void* to);
  static int Close(archive* a, void* client);

  // Calls the volume callback.
  int Ask(char* name, int mode);
  // Opens volume `index` for reading, asking for it while it is missing.
  bool OpenVolume(archive* a, unsigned index);
  // What the reader gets after the last volume: nothing, or once, for RAR 5
  // volume sets, a block of zeros. libarchive's RAR 5 reader looks for the
  // next volume's signature in 512-byte steps after each end-of-archive
  // header, so without it a last volume shorter than that would be lost.
  long AfterTheEnd(const void** buffer);

  std::string first_name_;
  Format format_;
  bool multi_volume_;
  bool new_numbering_;
  std::vector<std::string> names_;
  std::vector<signed char> declares_next_;  // -1 not yet known
  std::vector<Node> nodes_;
  std::vector<char> buffer_;
  CHANGEVOLPROC change_volume_ = nullptr;
  int fd_ = -1;
  unsigned fd_index_ = 0;
  unsigned current_ = 0;
  bool end_reached_ = false;  // a volume without successor has been read out
  bool padded_ = false;
  std::int64_t delivered_ = 0;  // bytes of the stream handed to the reader
  std::vector<std::pair<unsigned, std::int64_t>> starts_;  // volume, stream offset
  bool gave_up_ = false;
  int read_errno_ = 0;
};

}  // namespace installer::rar
