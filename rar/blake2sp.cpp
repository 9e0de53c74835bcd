#include "rar/blake2sp.h"

#include <cstring>

namespace installer::rar {
namespace {

constexpr int kLeaves = 8;
constexpr std::size_t kBlock = 64;
constexpr std::size_t kStripe = kLeaves * kBlock;

Blake2sParams Node(std::uint8_t key_length, std::uint64_t offset, std::uint8_t depth, bool last) {
  Blake2sParams p;
  p.key_length = key_length;
  p.fanout = kLeaves;
  p.depth = 2;
  p.node_offset = offset;
  p.node_depth = depth;
  p.inner_length = 32;
  p.last_node = last;
  return p;
}

}  // namespace

Blake2sp::Blake2sp(const std::uint8_t* key, std::size_t key_length)
    : key_length_(static_cast<std::uint8_t>(key_length > 32 ? 32 : key_length)) {
  for (int i = 0; i < kLeaves; ++i) leaves_[i] = Blake2s(Node(key_length_, i, 0, i == kLeaves - 1));
  if (key_length_ > 0) {
    std::uint8_t block[kBlock] = {};
    std::memcpy(block, key, key_length_);
    for (Blake2s& leaf : leaves_) leaf.Update(block, kBlock);
  }
}

void Blake2sp::Update(const void* data, std::size_t size) {
  if (size == 0) return;
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (buffered_ > 0) {
    std::size_t n = kStripe - buffered_ < size ? kStripe - buffered_ : size;
    std::memcpy(stripe_ + buffered_, p, n);
    buffered_ += n;
    p += n;
    size -= n;
    // A full stripe is given out only when more data follows: the leaves keep
    // their last blocks for Final.
    if (buffered_ < kStripe || size == 0) return;
    Blake2s::UpdateEight(leaves_, stripe_);
    buffered_ = 0;
  }
  while (size > kStripe) {
    Blake2s::UpdateEight(leaves_, p);
    p += kStripe;
    size -= kStripe;
  }
  std::memcpy(stripe_, p, size);
  buffered_ = size;
}

std::array<std::uint8_t, 32> Blake2sp::Final() {
  Blake2s root(Node(key_length_, 0, 1, true));
  for (int i = 0; i < kLeaves; ++i) {
    std::size_t at = static_cast<std::size_t>(i) * kBlock;
    if (buffered_ > at) {
      std::size_t n = buffered_ - at < kBlock ? buffered_ - at : kBlock;
      leaves_[i].Update(stripe_ + at, n);
    }
    std::array<std::uint8_t, 32> digest = leaves_[i].Final();
    root.Update(digest.data(), digest.size());
  }
  return root.Final();
}

}  // namespace installer::rar
