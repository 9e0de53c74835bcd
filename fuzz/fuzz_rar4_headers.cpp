// The RAR 1.5-4.x block reader on arbitrary bytes: the main header after the
// signature (which is put in front when the input lacks it), then every block
// in turn by the sizes they declare, and the packed Unicode names. No crash,
// no hang, no read outside the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/scratch_folder.h"
#include "rar/rar4_headers.h"
#include "rar/rar4_names.h"
#include "rar/volume_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace installer::rar;
  static fuzz::ScratchFolder scratch;
  scratch.Enter();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.compare(0, 7, std::string("Rar!\x1a\x07\x00", 7)) != 0)
    bytes.insert(0, std::string("Rar!\x1a\x07\x00", 7));
  const std::string path = scratch.WriteInput("x.rar", bytes);
  VolumeFile file;
  if (file.Open(path)) {
    MainHeader main;
    std::int64_t pos = 7;
    if (ReadRar4Main(file, pos, main) == HeaderStatus::kOk) pos = main.next;
    for (int blocks = 0; blocks < 10000; ++blocks) {
      Block block;
      if (ReadRar4Block(file, pos, block) != HeaderStatus::kOk) break;
      if (block.next <= pos) __builtin_trap();  // every block moves on
      pos = block.next;
    }
  }
  DecodeRar4Name(std::string_view(reinterpret_cast<const char*>(data), size));
  file.Close();
  scratch.CheckAndClear();
  return 0;
}
