// BLAKE2s (RFC 7693) with the parameter block's tree fields, as the leaves and
// the root of BLAKE2sp need them: 32-byte digests, 64-byte blocks, data taken
// in pieces of any size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace installer::rar {

struct Blake2sParams {
  std::uint8_t digest_length = 32;
  std::uint8_t key_length = 0;
  std::uint8_t fanout = 1;
  std::uint8_t depth = 1;
  std::uint32_t leaf_length = 0;
  std::uint64_t node_offset = 0;  // 48 bits
  std::uint8_t node_depth = 0;
  std::uint8_t inner_length = 0;
  bool last_node = false;  // the last node of its level of a tree
};

class Blake2s {
 public:
  explicit Blake2s(const Blake2sParams& params = {});
  void Update(const void* data, std::size_t size);
  // The digest (its first digest_length bytes count). Ends the hashing.
  std::array<std::uint8_t, 32> Final();

  // Gives each of eight hashes its 64-byte block of `blocks` (hash i the
  // bytes from 64 * i), as Update(blocks + 64 * i, 64) would. When every hash
  // holds a whole block back for Final, as after such an Update, the eight
  // held-back blocks are compressed side by side where the processor can
  // (BLAKE2sp's leaves take their data so).
  static void UpdateEight(Blake2s (&hashes)[8], const std::uint8_t* blocks);

 private:
  void Compress(const std::uint8_t* block, bool last);

  std::uint32_t h_[8];
  std::uint64_t counter_ = 0;
  std::uint8_t buffer_[64];
  std::size_t buffered_ = 0;
  bool last_node_;
};

}  // namespace installer::rar
