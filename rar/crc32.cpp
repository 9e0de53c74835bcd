#include "rar/crc32.h"

#include <zlib.h>

#include "rar/processor_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace installer::rar {
namespace {

std::uint32_t ZlibCrc32(std::uint32_t crc, const unsigned char* p, std::size_t size) {
  while (size > 0) {
    uInt n = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
    crc = static_cast<std::uint32_t>(crc32(crc, p, n));
    p += n;
    size -= n;
  }
  return crc;
}

#if defined(__x86_64__)
__attribute__((target("pclmul,sse4.1"))) inline __m128i load(const unsigned char* q) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// x times the two constants of k, one per half, added to `next`.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// Where the processor multiplies four 128-bit lanes in one instruction: four
// 512-bit registers fold 256 bytes a round (each onto the data 2048 bits
// on), then fold onto one another 512 bits at a time, and give back the
// four 128-bit lanes `x` of the 64 bytes before `p`. At least 256 bytes must
// remain; `p` and `size` move past what was folded.
#define WIDE_TARGET __attribute__((target("pclmul,sse4.1,avx512f,avx512vl,vpclmulqdq")))

WIDE_TARGET __attribute__((always_inline)) inline __m512i load4(const unsigned char* q) {
  return _mm512_loadu_si512(q);
}

// Four lanes of `a` times the constants of k, added to `next`.
WIDE_TARGET __attribute__((always_inline)) inline __m512i fold4(__m512i a, __m512i k, __m512i next) {
  __m512i lo = _mm512_clmulepi64_epi128(a, k, 0x00);
  __m512i hi = _mm512_clmulepi64_epi128(a, k, 0x11);
  return _mm512_ternarylogic_epi64(lo, hi, next, 0x96);  // lo ^ hi ^ next
}

WIDE_TARGET void WideFold(__m128i (&x)[4], const unsigned char*& p, std::size_t& size) {
  const __m512i by2048 = _mm512_set_epi64(0x1322d1430, 0x11542778a, 0x1322d1430, 0x11542778a,
                                          0x1322d1430, 0x11542778a, 0x1322d1430, 0x11542778a);
  const __m512i by512 = _mm512_set_epi64(0x1c6e41596, 0x154442bd4, 0x1c6e41596, 0x154442bd4,
                                         0x1c6e41596, 0x154442bd4, 0x1c6e41596, 0x154442bd4);
  alignas(64) unsigned char lanes[64];
  for (int i = 0; i < 4; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 16 * i), x[i]);
  __m512i z1 = _mm512_load_si512(lanes);
  __m512i z2 = load4(p), z3 = load4(p + 64), z4 = load4(p + 128);
  p += 192;
  size -= 192;
  while (size >= 256) {
    z1 = fold4(z1, by2048, load4(p));
    z2 = fold4(z2, by2048, load4(p + 64));
    z3 = fold4(z3, by2048, load4(p + 128));
    z4 = fold4(z4, by2048, load4(p + 192));
    p += 256;
    size -= 256;
  }
  z1 = fold4(z1, by512, z2);
  z1 = fold4(z1, by512, z3);
  z1 = fold4(z1, by512, z4);
  _mm512_store_si512(lanes, z1);
  for (int i = 0; i < 4; ++i) x[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 16 * i));
}

// Folding by four 128-bit lanes (or by four times four, see WideFold), then by one, then a Barrett reduction, as in
// Intel's "Fast CRC Computation for Generic Polynomials Using PCLMULQDQ" for
// the bit-reflected polynomial 0xEDB88320. Works on the register value (not
// inverted); `size` is a multiple of 16 and at least 64.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t FoldedCrc(std::uint32_t crc,
                                                                   const unsigned char* p,
                                                                   std::size_t size) {
  const __m128i r2r1 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i r4r3 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  const __m128i r5 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);

  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
  p += 64;
  size -= 64;
  if (size >= 256 && HasWideCarrylessMultiply()) {
    __m128i lanes[4] = {x1, x2, x3, x4};
    WideFold(lanes, p, size);
    x1 = lanes[0], x2 = lanes[1], x3 = lanes[2], x4 = lanes[3];
  }
  while (size >= 64) {
    x1 = fold(x1, r2r1, load(p));
    x2 = fold(x2, r2r1, load(p + 16));
    x3 = fold(x3, r2r1, load(p + 32));
    x4 = fold(x4, r2r1, load(p + 48));
    p += 64;
    size -= 64;
  }
  x1 = fold(x1, r4r3, x2);
  x1 = fold(x1, r4r3, x3);
  x1 = fold(x1, r4r3, x4);
  while (size >= 16) {
    x1 = fold(x1, r4r3, load(p));
    p += 16;
    size -= 16;
  }
  // 128 to 64 bits, then to 32, then the reduction.
  __m128i t = _mm_clmulepi64_si128(r4r3, x1, 0x01);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
  __m128i x2b = _mm_srli_si128(x1, 4);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), r5, 0x00);
  x1 = _mm_xor_si128(x1, x2b);
  __m128i keep = x1;
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x00);
  x1 = _mm_xor_si128(x1, keep);
  return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

#endif

}  // namespace

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
#if defined(__x86_64__)
  if (size >= 64 && HasCarrylessMultiply()) {
    std::size_t folded = size & ~std::size_t{15};
    crc = ~FoldedCrc(~crc, p, folded);
    p += folded;
    size -= folded;
  }
#endif
  return ZlibCrc32(crc, p, size);
}

}  // namespace installer::rar
