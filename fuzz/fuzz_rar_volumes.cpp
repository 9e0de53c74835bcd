// The archive binding on arbitrary bytes as a volume set (see volume_input.h),
// extracted below the scratch folder's destination: no crash, no hang, and
// nothing written outside the destination.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/archive_run.h"
#include "fuzz/scratch_folder.h"
#include "fuzz/volume_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFolder scratch;
  scratch.Enter();
  const fuzz::VolumeInput set =
      fuzz::SplitVolumes(std::string(reinterpret_cast<const char*>(data), size));
  std::string first;
  for (std::size_t i = 0; i < set.volumes.size(); ++i) {
    const std::string path = scratch.WriteInput(fuzz::VolumeName(set, i), set.volumes[i]);
    if (i == 0) first = path;
  }
  fuzz::RunArchive(first);
  scratch.CheckAndClear();
  return 0;
}
