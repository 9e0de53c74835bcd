// The text line reader on arbitrary bytes as a file: every line comes out
// without CR and SUB, the lines and their ends add up to no more than the
// file, and the end is reached.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/scratch_folder.h"
#include "release/text_line_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFolder scratch;
  scratch.Enter();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  scratch.WriteHere("input.txt", bytes);
  installer::TextLineReader reader;
  reader.Open("input.txt");
  std::size_t taken = 0;
  while (!reader.AtEnd()) {
    const std::string line = reader.ReadLine();
    if (line.find_first_of("\r\x1a") != std::string::npos) std::abort();
    taken += line.size() + 1;  // at least the line's end, unless it is the last
    if (taken > size + 1) std::abort();
  }
  if (!reader.ReadLine().empty()) std::abort();  // past the end: empty lines
  reader.Close();
  scratch.CheckAndClear();
  return 0;
}
