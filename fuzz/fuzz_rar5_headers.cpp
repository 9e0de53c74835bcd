// The RAR 5 header reader on arbitrary bytes: the main header after the
// signature (which is put in front when the input lacks it), then every
// header in turn with its extra records, by the sizes they declare. No crash,
// no hang, no read outside the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/scratch_folder.h"
#include "rar/rar5_headers.h"
#include "rar/volume_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace installer::rar;
  static fuzz::ScratchFolder scratch;
  scratch.Enter();
  const std::string signature("Rar!\x1a\x07\x01\x00", 8);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.compare(0, 8, signature) != 0) bytes.insert(0, signature);
  const std::string path = scratch.WriteInput("x.rar", bytes);
  VolumeFile file;
  if (file.Open(path)) {
    MainHeader main;
    std::int64_t pos = 8;
    if (ReadRar5Main(file, pos, main) == HeaderStatus::kOk && !main.encrypted_headers) pos = main.next;
    for (int headers = 0; headers < 10000; ++headers) {
      Block block;
      if (ReadRar5Block(file, pos, block) != HeaderStatus::kOk) break;
      if (block.next <= pos) __builtin_trap();  // every header moves on
      pos = block.next;
    }
  }
  file.Close();
  scratch.CheckAndClear();
  return 0;
}
