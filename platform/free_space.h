// Free space on the file system that holds a path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace installer::platform {

// The bytes that an ordinary user may still write on the file system holding
// path (blocks available to the unprivileged, times the fragment size);
// nullopt when the system cannot tell.
std::optional<std::uint64_t> FreeBytes(const std::string& path);

// The free space in decimal megabytes: free bytes / 1000000, remainder
// dropped; 0 when the system cannot tell.
std::int64_t FreeMegabytes(const std::string& path);

}  // namespace installer::platform
