// BLAKE2sp, the hash RAR 5 keeps of an entry's data: eight BLAKE2s leaves
// (fanout 8, depth 2) take the data's 64-byte blocks in turn, and a root
// BLAKE2s hashes their eight digests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "rar/blake2s.h"

namespace installer::rar {

class Blake2sp {
 public:
  // With a key (at most 32 bytes), as the published test vectors use.
  explicit Blake2sp(const std::uint8_t* key = nullptr, std::size_t key_length = 0);
  void Update(const void* data, std::size_t size);
  std::array<std::uint8_t, 32> Final();

 private:
  Blake2s leaves_[8];  // the eight leaves
  std::uint8_t key_length_;
  std::uint8_t stripe_[8 * 64];  // the part of a 512-byte stripe not yet given out
  std::size_t buffered_ = 0;
};

}  // namespace installer::rar
