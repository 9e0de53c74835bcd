#include "rar/blake2s.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "rar/little_endian.h"
#include "rar/processor_features.h"

namespace installer::rar {
namespace {

constexpr std::uint32_t kIv[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                  0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

constexpr std::uint8_t kSigma[10][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
};

inline std::uint32_t Rotr(std::uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

#if defined(__x86_64__)
#define EIGHT_TARGET __attribute__((target("avx2")))

EIGHT_TARGET __attribute__((always_inline)) inline __m256i RotrEight(__m256i x, int n) {
  return _mm256_or_si256(_mm256_srli_epi32(x, n), _mm256_slli_epi32(x, 32 - n));
}

// The mixing step on eight states at once.
EIGHT_TARGET __attribute__((always_inline)) inline void MixEight(__m256i (&v)[16], int a, int b, int c,
                                                                 int d, __m256i x, __m256i y,
                                                                 __m256i by16, __m256i by8) {
  v[a] = _mm256_add_epi32(_mm256_add_epi32(v[a], v[b]), x);
  v[d] = _mm256_shuffle_epi8(_mm256_xor_si256(v[d], v[a]), by16);
  v[c] = _mm256_add_epi32(v[c], v[d]);
  v[b] = RotrEight(_mm256_xor_si256(v[b], v[c]), 12);
  v[a] = _mm256_add_epi32(_mm256_add_epi32(v[a], v[b]), y);
  v[d] = _mm256_shuffle_epi8(_mm256_xor_si256(v[d], v[a]), by8);
  v[c] = _mm256_add_epi32(v[c], v[d]);
  v[b] = RotrEight(_mm256_xor_si256(v[b], v[c]), 7);
}

// Eight compressions of blocks that are not the last, one per 32-bit lane:
// h[word][lane] the states, m[word][lane] the blocks' words, and each
// lane's counter (low and high words) after its block.
EIGHT_TARGET void CompressEight(std::uint32_t (&h)[8][8], const std::uint32_t (&m)[16][8],
                                const std::uint32_t (&counter_low)[8],
                                const std::uint32_t (&counter_high)[8]) {
  // Rotations by 16 and 8 bits move whole bytes within each word.
  const __m256i by16 = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1,
                                        6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
  const __m256i by8 = _mm256_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12, 1, 2, 3, 0,
                                       5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12);
  __m256i words[16], v[16];
  for (int i = 0; i < 16; ++i) words[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m[i]));
  for (int i = 0; i < 8; ++i) {
    v[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h[i]));
    v[i + 8] = _mm256_set1_epi32(static_cast<int>(kIv[i]));
  }
  v[12] = _mm256_xor_si256(v[12], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(counter_low)));
  v[13] = _mm256_xor_si256(v[13], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(counter_high)));
  for (const auto& s : kSigma) {
    MixEight(v, 0, 4, 8, 12, words[s[0]], words[s[1]], by16, by8);
    MixEight(v, 1, 5, 9, 13, words[s[2]], words[s[3]], by16, by8);
    MixEight(v, 2, 6, 10, 14, words[s[4]], words[s[5]], by16, by8);
    MixEight(v, 3, 7, 11, 15, words[s[6]], words[s[7]], by16, by8);
    MixEight(v, 0, 5, 10, 15, words[s[8]], words[s[9]], by16, by8);
    MixEight(v, 1, 6, 11, 12, words[s[10]], words[s[11]], by16, by8);
    MixEight(v, 2, 7, 8, 13, words[s[12]], words[s[13]], by16, by8);
    MixEight(v, 3, 4, 9, 14, words[s[14]], words[s[15]], by16, by8);
  }
  for (int i = 0; i < 8; ++i) {
    const __m256i state = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h[i]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(h[i]),
                        _mm256_xor_si256(state, _mm256_xor_si256(v[i], v[i + 8])));
  }
}

#endif

}  // namespace

Blake2s::Blake2s(const Blake2sParams& p) : last_node_(p.last_node) {
  std::uint8_t block[32] = {};
  block[0] = p.digest_length;
  block[1] = p.key_length;
  block[2] = p.fanout;
  block[3] = p.depth;
  for (int i = 0; i < 4; ++i) block[4 + i] = static_cast<std::uint8_t>(p.leaf_length >> (8 * i));
  for (int i = 0; i < 6; ++i) block[8 + i] = static_cast<std::uint8_t>(p.node_offset >> (8 * i));
  block[14] = p.node_depth;
  block[15] = p.inner_length;
  for (int i = 0; i < 8; ++i) h_[i] = kIv[i] ^ Load32(block + 4 * i);
}

void Blake2s::Compress(const std::uint8_t* block, bool last) {
  std::uint32_t m[16], v[16];
  for (int i = 0; i < 16; ++i) m[i] = Load32(block + 4 * i);
  for (int i = 0; i < 8; ++i) {
    v[i] = h_[i];
    v[i + 8] = kIv[i];
  }
  v[12] ^= static_cast<std::uint32_t>(counter_);
  v[13] ^= static_cast<std::uint32_t>(counter_ >> 32);
  if (last) {
    v[14] = ~v[14];
    if (last_node_) v[15] = ~v[15];
  }
  auto g = [&v](int a, int b, int c, int d, std::uint32_t x, std::uint32_t y) {
    v[a] = v[a] + v[b] + x;
    v[d] = Rotr(v[d] ^ v[a], 16);
    v[c] = v[c] + v[d];
    v[b] = Rotr(v[b] ^ v[c], 12);
    v[a] = v[a] + v[b] + y;
    v[d] = Rotr(v[d] ^ v[a], 8);
    v[c] = v[c] + v[d];
    v[b] = Rotr(v[b] ^ v[c], 7);
  };
  for (const auto& s : kSigma) {
    g(0, 4, 8, 12, m[s[0]], m[s[1]]);
    g(1, 5, 9, 13, m[s[2]], m[s[3]]);
    g(2, 6, 10, 14, m[s[4]], m[s[5]]);
    g(3, 7, 11, 15, m[s[6]], m[s[7]]);
    g(0, 5, 10, 15, m[s[8]], m[s[9]]);
    g(1, 6, 11, 12, m[s[10]], m[s[11]]);
    g(2, 7, 8, 13, m[s[12]], m[s[13]]);
    g(3, 4, 9, 14, m[s[14]], m[s[15]]);
  }
  for (int i = 0; i < 8; ++i) h_[i] ^= v[i] ^ v[i + 8];
}

void Blake2s::Update(const void* data, std::size_t size) {
  if (size == 0) return;
  const auto* p = static_cast<const std::uint8_t*>(data);
  // The last block is kept back: it is compressed by Final, flagged as last.
  while (size > 0) {
    if (buffered_ == 64) {
      counter_ += 64;
      Compress(buffer_, false);
      buffered_ = 0;
    }
    if (buffered_ == 0) {
      while (size > 64) {
        counter_ += 64;
        Compress(p, false);
        p += 64;
        size -= 64;
      }
    }
    std::size_t n = 64 - buffered_ < size ? 64 - buffered_ : size;
    std::memcpy(buffer_ + buffered_, p, n);
    buffered_ += n;
    p += n;
    size -= n;
  }
}

std::array<std::uint8_t, 32> Blake2s::Final() {
  counter_ += buffered_;
  std::memset(buffer_ + buffered_, 0, 64 - buffered_);
  Compress(buffer_, true);
  std::array<std::uint8_t, 32> out;
  for (int i = 0; i < 32; ++i) out[i] = static_cast<std::uint8_t>(h_[i / 4] >> (8 * (i % 4)));
  return out;
}

void Blake2s::UpdateEight(Blake2s (&hashes)[8], const std::uint8_t* blocks) {
#if defined(__x86_64__)
  bool held = HasAvx2();
  for (const Blake2s& hash : hashes) held = held && hash.buffered_ == 64;
  if (held) {
    std::uint32_t h[8][8], m[16][8], low[8], high[8];
    for (int lane = 0; lane < 8; ++lane) {
      Blake2s& hash = hashes[lane];
      hash.counter_ += 64;
      low[lane] = static_cast<std::uint32_t>(hash.counter_);
      high[lane] = static_cast<std::uint32_t>(hash.counter_ >> 32);
      for (int i = 0; i < 8; ++i) h[i][lane] = hash.h_[i];
      for (int i = 0; i < 16; ++i) m[i][lane] = Load32(hash.buffer_ + 4 * i);
    }
    CompressEight(h, m, low, high);
    for (int lane = 0; lane < 8; ++lane) {
      Blake2s& hash = hashes[lane];
      for (int i = 0; i < 8; ++i) hash.h_[i] = h[i][lane];
      std::memcpy(hash.buffer_, blocks + 64 * lane, 64);
    }
    return;
  }
#endif
  for (int lane = 0; lane < 8; ++lane) hashes[lane].Update(blocks + 64 * lane, 64);
}

}  // namespace installer::rar
