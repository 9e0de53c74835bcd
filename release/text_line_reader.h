// Reading a text file line by line: CR or CR LF ends a line, a lone LF stays in it, the first byte 26 ends the data.
//
// A line is raw bytes, taken from the file unchanged: no decoding, no
// trimming, no length limit. CR LF and a lone CR end a line; a lone LF stays
// in the text. The data end at the first byte 26 (SUB) or at the physical end
// of the file, whichever comes first; reading past the end gives empty lines,
// any number of times, without failure.
//
// The file is read once, front to back, in blocks of kBlockSize bytes with
// POSIX read(); the reader holds nothing but the current block and the line
// being collected, so files of any size and lines of any length can be read.
//
// Failures raise EInOutError (platform/failures.h) with the program's system
// error code right from the operation that met them. A line during whose
// reading a failure occurs is not delivered.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace installer {

class TextLineReader {
 public:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  // The longest name Open takes; a longer name is cut to this many bytes.
  static constexpr std::size_t kMaxNameLength = 259;

  TextLineReader() = default;
  TextLineReader(const TextLineReader&) = delete;
  TextLineReader& operator=(const TextLineReader&) = delete;
  // Closes an open file silently: a failure of the close is not reported.
  ~TextLineReader();

  // Opens the file for reading. The name is cut to its first 259 bytes; a
  // name without a folder is looked up in the current directory. The file
  // must exist; it is never created. A reader that is open is closed
  // (silently) first. Raises EInOutError: 2 when the file does not exist,
  // 3 when its folder does not exist, 5 when access is denied or the name
  // is a folder, and the translated system code otherwise. (The sharing
  // violation of Windows, 32, cannot occur: Linux has no mandatory share
  // modes, so a file held open for writing by another program opens all the
  // same.)
  void Open(const std::string& name);

  // Returns the next line's text and moves past the line's end. At the end
  // of the data returns "" and takes nothing. Raises EInOutError when a read
  // of the file fails; that line is lost.
  std::string ReadLine();

  // True when no line is left: no byte left, or the next byte is 26. Takes
  // no byte. Raises EInOutError when a read of the file fails.
  bool AtEnd();

  // Releases the file; the reader is closed. Raises EInOutError when the
  // system reports a failure of the close (the descriptor is released all
  // the same).
  void Close();

  bool IsOpen() const noexcept { return fd_ >= 0; }

  // ReadLine, AtEnd and Close on a reader that is not open raise EInOutError
  // with this code ("I/O error 103"), the run-time's "file not open".
  static constexpr int kFileNotOpen = 103;

 private:
  // Makes at least one unread byte available in the block. Returns false at
  // the physical end of the file; raises EInOutError when read() fails.
  bool Fill();
  void RequireOpen() const;

  int fd_ = -1;
  std::vector<char> block_;
  std::size_t pos_ = 0;   // next unread byte in block_
  std::size_t len_ = 0;   // bytes of block_ that hold data
  bool sub_ = false;      // the next byte is a 26, for ever
};

}  // namespace installer
