// How the volume-set fuzz target reads one input as a set of volumes: a first
// byte whose lowest bit picks the naming scheme (0: x.part1.rar, x.part2.rar
// ...; 1: x.rar, x.r00 ...), then up to three volumes, each preceded by its
// length in four bytes, least significant first. A length beyond the input
// takes what is left; the last volume is whatever follows the second.
#pragma once

#include <string>
#include <vector>

namespace fuzz {

struct VolumeInput {
  bool old_scheme = false;
  std::vector<std::string> volumes;  // in order, at least one
};

VolumeInput SplitVolumes(const std::string& input);
std::string JoinVolumes(const VolumeInput& set);

// The file name of volume `index` (0 = first) of x.rar in the set's scheme.
std::string VolumeName(const VolumeInput& set, std::size_t index);

}  // namespace fuzz
