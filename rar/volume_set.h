// The volumes of an archive, opened one at a time and only when reached. The
// volume callback is told of every volume moved on to and asked for every one
// that cannot be had: missing, unreadable, or something else in its place (a
// folder, a FIFO or device, another file) that the caller's check turns
// down. A 0 from it gives up, anything else goes on (after a request: tries
// the name in its buffer again, which the callback may have changed).
#pragma once

#include <functional>
#include <string>

#include "rar/volume_file.h"

namespace installer::rar {

// The callback's modes.
inline constexpr int kVolumeAsk = 0;
inline constexpr int kVolumeNotify = 1;
using VolumeProc = int (*)(char* name, int mode);

enum class VolumeStep {
  kOk,
  kGaveUpMissing,  // the callback gave up on a volume that could not be opened
  kGaveUpWrong,    // ... on a file in the volume's place that is not the volume
};

// Whether an opened file is the volume expected.
using VolumeCheck = std::function<bool(const VolumeFile& file)>;

class VolumeSet {
 public:
  VolumeSet(std::string first_name, bool new_numbering);

  void SetProc(VolumeProc proc) { proc_ = proc; }
  void SetNewNumbering(bool new_numbering) { new_numbering_ = new_numbering; }

  // Opens the first volume; false with errno set when it cannot be opened.
  bool OpenFirst();
  // Closes the current volume and opens the next, asking while it cannot be
  // opened or `expected` turns it down, and telling the callback when it is
  // had. The callback is told only of a volume that passed the check.
  VolumeStep OpenNext(const VolumeCheck& expected);
  // Whether the set goes on after the current volume, for old sets whose
  // volumes do not say so: a file stands under the next volume's name or
  // under one of the few names after it, or a .sfv file in the volume's
  // folder lists the next volume.
  bool MoreFollow() const;

  VolumeFile& File() { return file_; }
  const std::string& Name() const { return name_; }
  unsigned Index() const { return index_; }

 private:
  int Call(std::string& name, int mode);

  bool new_numbering_;
  std::string name_;
  unsigned index_ = 0;
  VolumeFile file_;
  VolumeProc proc_ = nullptr;
};

}  // namespace installer::rar
