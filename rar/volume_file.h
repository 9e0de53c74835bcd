// One volume file, open for reading at given offsets. A read that meets the
// end of the file is told apart from one that the system failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace installer::rar {

enum class ReadResult { kOk, kShort, kFailed };

class VolumeFile {
 public:
  VolumeFile() = default;
  ~VolumeFile();
  VolumeFile(const VolumeFile&) = delete;
  VolumeFile& operator=(const VolumeFile&) = delete;

  // Opens `name` for reading. Fails (with errno set) for anything but a
  // regular file: EISDIR for a folder, ENXIO for a FIFO, socket or device,
  // which are never opened.
  bool Open(const std::string& name);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  std::int64_t Size() const { return size_; }
  // Reads exactly `size` bytes at `offset`.
  ReadResult ReadAt(std::int64_t offset, void* buffer, std::size_t size) const;
  // Reads up to `size` bytes at `offset`: the count, or -1 on a failure.
  std::ptrdiff_t ReadSomeAt(std::int64_t offset, void* buffer, std::size_t size) const;

 private:
  int fd_ = -1;
  std::int64_t size_ = 0;
};

}  // namespace installer::rar
