#include "fuzz/volume_input.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace fuzz {

namespace {

constexpr std::size_t kMaxVolumes = 3;

}  // namespace

VolumeInput SplitVolumes(const std::string& input) {
  VolumeInput set;
  std::size_t at = 0;
  if (!input.empty()) {
    const unsigned flags = static_cast<unsigned char>(input[at++]);
    set.old_scheme = (flags & 1) != 0;
    set.reversed = (flags & 2) != 0;
    set.swap_on_request = (flags & 4) != 0;
  }
  while (set.volumes.size() + 1 < kMaxVolumes && at + 4 <= input.size()) {
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<unsigned char>(input[at + i]);
    at += 4;
    const std::size_t taken = std::min<std::size_t>(length, input.size() - at);
    set.volumes.push_back(input.substr(at, taken));
    at += taken;
  }
  if (at < input.size() || set.volumes.empty()) set.volumes.push_back(input.substr(std::min(at, input.size())));
  return set;
}

std::string JoinVolumes(const VolumeInput& set) {
  std::string out(1, static_cast<char>((set.old_scheme ? 1 : 0) | (set.reversed ? 2 : 0) |
                                       (set.swap_on_request ? 4 : 0)));
  for (std::size_t i = 0; i < set.volumes.size(); ++i) {
    const std::string& volume = set.volumes[i];
    if (i + 1 < set.volumes.size() || set.volumes.size() < kMaxVolumes) {
      const auto length = static_cast<std::uint32_t>(volume.size());
      for (int b = 0; b < 4; ++b) out += static_cast<char>(length >> (8 * b) & 0xff);
    }
    out += volume;
  }
  return out;
}

std::string VolumeName(const VolumeInput& set, std::size_t index) {
  char name[32];
  if (!set.old_scheme)
    std::snprintf(name, sizeof name, "x.part%zu.rar", index + 1);
  else if (index == 0)
    std::snprintf(name, sizeof name, "x.rar");
  else
    std::snprintf(name, sizeof name, "x.r%02zu", index - 1);
  return name;
}

std::string PlacedName(const VolumeInput& set, std::size_t index) {
  if (!set.reversed || index == 0) return VolumeName(set, index);
  return VolumeName(set, set.volumes.size() - index);
}

}  // namespace fuzz
