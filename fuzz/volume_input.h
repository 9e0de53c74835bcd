// How the volume-set fuzz target reads one input as a set of volumes: a first
// byte whose lowest bit picks the naming scheme (0: x.part1.rar, x.part2.rar
// ...; 1: x.rar, x.r00 ...), whose next bit puts the volumes after the first
// under each other's names in reverse order, and whose third bit has the
// volume callback answer the first request by putting the input's last volume
// under the name asked for; then up to three volumes, each preceded by its
// length in four bytes, least significant first. A length beyond the input
// takes what is left; the last volume is whatever follows the second.
#pragma once

#include <string>
#include <vector>

namespace fuzz {

struct VolumeInput {
  bool old_scheme = false;
  bool reversed = false;           // the volumes after the first named in reverse order
  bool swap_on_request = false;    // a request is answered once with the last volume
  std::vector<std::string> volumes;  // in input order, at least one
};

VolumeInput SplitVolumes(const std::string& input);
std::string JoinVolumes(const VolumeInput& set);

// The file name of volume `index` (0 = first) of x.rar in the set's scheme.
std::string VolumeName(const VolumeInput& set, std::size_t index);
// The file name that the input's volume `index` is written under: its own, or
// with `reversed` another's.
std::string PlacedName(const VolumeInput& set, std::size_t index);

}  // namespace fuzz
