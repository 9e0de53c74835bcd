// The archive binding on arbitrary bytes as a volume set (see volume_input.h),
// the volumes possibly under each other's names and one of them possibly put
// in place of a volume asked for, extracted below the scratch folder's
// destination: no crash, no hang, and nothing written outside the
// destination.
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
    const std::string path = scratch.WriteInput(fuzz::PlacedName(set, i), set.volumes[i]);
    if (i == 0) first = path;
  }
  bool swapped = false;
  fuzz::VolumeRequestAnswer answer = [&](const std::string& name) {
    if (!set.swap_on_request || swapped) return false;
    swapped = true;
    const std::size_t slash = name.rfind('/');
    scratch.WriteInput(slash == std::string::npos ? name : name.substr(slash + 1), set.volumes.back());
    return true;
  };
  fuzz::RunArchive(first, answer);
  scratch.CheckAndClear();
  return 0;
}
