// The archive binding on arbitrary bytes as a single archive, x.rar, extracted
// below the scratch folder's destination: no crash, no hang, and nothing
// written outside the destination.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/archive_run.h"
#include "fuzz/scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFolder scratch;
  scratch.Enter();
  const std::string archive =
      scratch.WriteInput("x.rar", std::string(reinterpret_cast<const char*>(data), size));
  fuzz::RunArchive(archive);
  scratch.CheckAndClear();
  return 0;
}
