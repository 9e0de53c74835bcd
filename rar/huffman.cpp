#include "rar/huffman.h"

#include <algorithm>

namespace installer::rar {

void HuffmanCode::Clear() {
  std::fill_n(table_.data(), std::size_t{1} << kQuickBits, kNoCode);
}

bool HuffmanCode::Build(const std::uint8_t* lengths, std::size_t count,
                        const std::uint8_t* trailing) {
  Clear();
  if (count > kMaxSymbols) return false;
  // A whole code's entry: the symbol, its trailing bits, the code's length.
  auto code_entry = [trailing](std::uint16_t symbol, unsigned length) {
    const std::uint32_t follow = trailing == nullptr ? 0 : trailing[symbol];
    return std::uint32_t{symbol} << 16 | follow << kTrailingShift | length << kLengthShift |
           (length + follow);
  };
  if (trailing != nullptr)
    for (std::size_t i = 0; i < count; ++i)
      if (trailing[i] > kMaxTrailing) return false;
  std::array<std::uint32_t, kMaxLength + 1> per_length{};
  for (std::size_t i = 0; i < count; ++i) {
    if (lengths[i] > kMaxLength) return false;
    ++per_length[lengths[i]];
  }
  per_length[0] = 0;
  // The codes take the bit space from the top, length by length: they must
  // fit in it.
  std::array<std::uint16_t, kMaxLength + 2> first{};
  std::uint32_t space = 0;
  for (unsigned n = 1; n <= kMaxLength; ++n) {
    space += per_length[n] << (kMaxLength - n);
    if (space > (1u << kMaxLength)) return false;  // over-subscribed
    first[n + 1] = static_cast<std::uint16_t>(first[n] + per_length[n]);
  }
  const std::size_t used = first[kMaxLength + 1];
  {
    std::array<std::uint16_t, kMaxLength + 2> next = first;
    for (std::size_t i = 0; i < count; ++i)
      if (lengths[i] != 0) symbols_[next[lengths[i]]++] = static_cast<std::uint16_t>(i);
  }
  // Symbols in code order; `code` is each one's code, left-aligned in
  // kMaxLength bits.
  constexpr unsigned kLowBits = kMaxLength - kQuickBits;
  std::uint32_t code = 0;
  std::size_t k = 0;
  unsigned n = 1;
  auto length_of = [&](std::size_t index) {
    while (index >= first[n + 1]) ++n;
    return n;
  };
  // Codes of up to kQuickBits bits fill the run of main entries that start
  // with them.
  for (; k < used; ++k) {
    const unsigned length = length_of(k);
    if (length > kQuickBits) break;
    const std::uint32_t entry = code_entry(symbols_[k], length);
    std::fill_n(table_.data() + (code >> kLowBits), std::size_t{1} << (kQuickBits - length), entry);
    code += 1u << (kMaxLength - length);
  }
  // Longer codes, prefix by prefix: each prefix gets a table indexed by as
  // many bits as its longest code has beyond the prefix.
  std::size_t free = std::size_t{1} << kQuickBits;
  while (k < used) {
    const std::uint32_t prefix = code >> kLowBits;
    // The codes of this prefix are the next ones in order; lengths only grow.
    std::uint32_t probe = code;
    std::size_t last = k;
    unsigned saved_n = n;
    for (std::size_t j = k; j < used && (probe >> kLowBits) == prefix; ++j) {
      last = j;
      probe += 1u << (kMaxLength - length_of(j));
    }
    n = saved_n;
    const unsigned extra = length_of(last) - kQuickBits;
    n = saved_n;
    const std::size_t size = std::size_t{1} << extra;
    if (free + size > kTableSize) return false;
    std::fill_n(table_.data() + free, size, kNoCode);
    table_[prefix] = (0xE000u | static_cast<std::uint32_t>(free)) << 16 | extra << kExtraShift;
    for (; k <= last; ++k) {
      const unsigned length = length_of(k);
      const std::uint32_t entry = code_entry(symbols_[k], length);
      const std::uint32_t low = (code & ((1u << kLowBits) - 1)) >> (kLowBits - extra);
      std::fill_n(table_.data() + free + low, std::size_t{1} << (kQuickBits + extra - length), entry);
      code += 1u << (kMaxLength - length);
    }
    free += size;
  }
  return true;
}

}  // namespace installer::rar
