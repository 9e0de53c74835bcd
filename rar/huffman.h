// Canonical Huffman codes as every RAR compression stores them: a code
// length of 0 to 15 bits per symbol, codes assigned in order of length, then
// symbol. Decoding is one look-up for nearly every symbol: a main table
// indexed by the next kQuickBits bits settles each code that short, and for
// the longer ones points to a small table of its own, indexed by the bits
// after those, sized for the longest code that shares the prefix. Both are
// built once per block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "rar/bit_reader.h"

namespace installer::rar {

class HuffmanCode {
 public:
  static constexpr unsigned kMaxLength = 15;
  static constexpr std::size_t kMaxSymbols = 1024;
  static constexpr unsigned kQuickBits = 10;

  HuffmanCode() { Clear(); }

  // Builds the code from `count` lengths (0: symbol unused). False when the
  // lengths ask for more codes than the bit space holds, or `count` is too
  // large. An incomplete code is allowed; its unused bit patterns decode as
  // -1.
  //
  // `trailing`, when given, holds for each symbol the count of bits (up to
  // kMaxTrailing) that always follow its code, such as a length's or a
  // distance's extra bits: DecodeWithTrailing takes them in the same step.
  bool Build(const std::uint8_t* lengths, std::size_t count,
             const std::uint8_t* trailing = nullptr);
  static constexpr unsigned kMaxTrailing = 26;

  // The next symbol, taking its bits; -1 when the bits match no code (or no
  // code was built).
  // `Bits` is a BitReader or a BitCursor.
  template <class Bits>
  [[gnu::always_inline]] int Decode(Bits& bits) const {
    const std::uint32_t entry = Lookup(std::uint64_t{bits.Peek(kMaxLength)} << (64 - kMaxLength));
    if (entry == kNoCode) return -1;
    bits.Skip(CodeLength(entry));
    return static_cast<int>(entry >> 16);
  }
  // The same from a BitCursor just filled (BitCursor::Fill) with at least
  // kMaxLength bits still unread since, for a code built without trailing
  // bits.
  template <class Bits>
  [[gnu::always_inline]] int DecodeFilled(Bits& bits) const {
    const std::uint32_t entry = Lookup(bits.PeekFilled64());
    if (entry == kNoCode) return -1;
    bits.SkipFilled(TakenBits(entry));
    return static_cast<int>(entry >> 16);
  }

  // As DecodeFilled, taking the symbol's trailing bits (see Build) too:
  // `value` gets them as a number. The cursor must hold kMaxLength plus the
  // trailing bits.
  template <class Bits>
  [[gnu::always_inline]] int DecodeWithTrailing(Bits& bits, std::uint32_t& value) const {
    const std::uint32_t entry = Lookup(bits.PeekFilled64());
    return TakeWithTrailing(bits, entry, value);
  }

  // As DecodeWithTrailing, filling the cursor (BitCursor::Fill) first (see
  // FillAndLookup).
  template <class Bits>
  [[gnu::always_inline]] int FillAndDecodeWithTrailing(Bits& bits, std::uint32_t& value) const {
    return TakeWithTrailing(bits, FillAndLookup(bits), value);
  }

  // As FillAndDecodeWithTrailing, for a loop that sorts its symbols by
  // range anyway: bits that match no code give kNoSymbol, above every
  // alphabet, instead of -1 (and take one bit).
  static constexpr unsigned kNoSymbol = 0xffff;
  template <class Bits>
  [[gnu::always_inline]] unsigned FillAndDecodeSymbolWithTrailing(Bits& bits,
                                                                  std::uint32_t& value) const {
    return Take(bits, FillAndLookup(bits), value);
  }

  // For the LZ loops, after a literal: up to three more literals (symbols
  // below 256 with codes of kQuickBits bits or fewer; three take at most
  // 3 * kQuickBits bits) from the start of `next`, the stream's next 64 bits
  // (of which at least 3 * kQuickBits are the stream's own), written into
  // `ring` at `position` (masked), which moves on; never at or beyond
  // `limit`, each one only while fewer than `room` bits have been taken.
  // Returns the bits taken (the caller skips them).
  [[gnu::always_inline]] unsigned FollowingLiterals(std::uint64_t next, std::uint8_t* __restrict ring,
                                                    std::size_t mask, std::uint64_t& position,
                                                    std::uint64_t limit, std::uint64_t room) const {
    unsigned taken = 0;
    if (limit - position >= 3 && room >= 3 * kQuickBits) {
      // Away from both ends: no checks but the codes'.
#pragma GCC unroll 3
      for (int more = 0; more < 3; ++more) {
        const std::uint32_t entry = table_[(next << taken) >> (64 - kQuickBits)];
        if (!QuickLiteral(entry)) break;
        ring[position++ & mask] = static_cast<std::uint8_t>(QuickSymbol(entry));
        taken += TakenBits(entry);
      }
      return taken;
    }
    for (int more = 0; more < 3 && position < limit && taken < room; ++more) {
      const std::uint32_t entry = table_[(next << taken) >> (64 - kQuickBits)];
      if (!QuickLiteral(entry)) break;
      ring[position++ & mask] = static_cast<std::uint8_t>(QuickSymbol(entry));
      taken += TakenBits(entry);
    }
    return taken;
  }

 private:
  // The entry of the code that starts `next` (the stream's next bits from
  // the top, of which at least kMaxLength are the stream's own): a whole
  // code, or kNoCode.
  [[gnu::always_inline]] std::uint32_t Lookup(std::uint64_t next) const {
    std::uint32_t entry = table_[next >> (64 - kQuickBits)];
    if (TakenBits(entry) == 0) {
      // A long code: the bits after the prefix index its own table.
      const unsigned extra = (entry >> kExtraShift) & 7;
      const std::uint32_t low =
          static_cast<std::uint32_t>(next >> (64 - kQuickBits - extra)) & ((1u << extra) - 1);
      entry = table_[((entry >> 16) & kStartMask) + low];
    }
    return entry;
  }

  // Fills the cursor and looks up the code at it. When the cursor already
  // holds kMaxLength bits, the code is looked up in them while the fill goes
  // on, so that the look-up need not wait for it; the trailing bits then
  // come from the filled cursor.
  template <class Bits>
  [[gnu::always_inline]] std::uint32_t FillAndLookup(Bits& bits) const {
    if (bits.Held() >= kMaxLength) [[likely]] {
      const std::uint32_t entry = Lookup(bits.PeekFilled64());
      bits.Fill();
      return entry;
    }
    bits.Fill();
    return Lookup(bits.PeekFilled64());
  }

  // Takes the code of `entry` (looked up at the cursor) and its trailing
  // bits, which `value` gets; the symbol, or -1 for no code.
  template <class Bits>
  [[gnu::always_inline]] static int TakeWithTrailing(Bits& bits, std::uint32_t entry,
                                                     std::uint32_t& value) {
    if (entry == kNoCode) return -1;
    return static_cast<int>(Take(bits, entry, value));
  }
  // The same for any entry, kNoCode included.
  template <class Bits>
  [[gnu::always_inline]] static unsigned Take(Bits& bits, std::uint32_t entry, std::uint32_t& value) {
    const std::uint64_t next = bits.PeekFilled64();
    const unsigned taken = TakenBits(entry);
    const unsigned trailing = (entry >> kTrailingShift) & kTrailingMask;
    // The trailing bits end the bits taken: the shift is 64 - taken, which
    // (every entry here taking 1 to 63 bits) the masked negation gives in
    // one step.
    value = static_cast<std::uint32_t>((next >> ((0u - taken) & 63)) &
                                       ((std::uint64_t{1} << trailing) - 1));
    bits.SkipFilled(taken);
    return entry >> 16;
  }

  // The bits a whole code's entry takes: its code and trailing bits (for a
  // literal, its code alone); 0 for a long prefix, 1 for no code. In the
  // entry's low six bits, so that a shift by the entry itself takes them.
  static unsigned TakenBits(std::uint32_t entry) { return entry & kTakenMask; }
  static unsigned CodeLength(std::uint32_t entry) { return (entry >> kLengthShift) & kLengthMask; }
  static unsigned QuickSymbol(std::uint32_t entry) { return entry >> 16; }
  // Whether a main-table entry is a whole code for a symbol below 256 (a
  // literal of the LZ alphabets).
  static bool QuickLiteral(std::uint32_t entry) { return entry < (256u << 16); }

  // An entry: the symbol (or, for a long prefix, 0xE000 | where its table
  // starts) in the top 16 bits; the bits a whole code takes (code and
  // trailing bits) in the low six; the code's length at kLengthShift; the
  // count of the symbol's trailing bits at kTrailingShift, or for a long
  // prefix the count of index bits of its table at kExtraShift. A long
  // prefix takes 0 bits; no code (kNoSymbol) takes one, so that a loop that
  // takes it as a symbol moves on.
  static constexpr std::uint32_t kTakenMask = 63;
  static constexpr unsigned kLengthShift = 6;
  static constexpr std::uint32_t kLengthMask = 15;
  static constexpr unsigned kTrailingShift = 10;
  static constexpr std::uint32_t kTrailingMask = 31;
  static constexpr unsigned kExtraShift = kTrailingShift;
  static_assert(kMaxTrailing <= kTrailingMask && kMaxLength <= kLengthMask);
  static_assert(kMaxLength + kMaxTrailing <= kTakenMask);
  static constexpr std::uint32_t kStartMask = 0x1fff;
  static constexpr std::uint32_t kNoCode = kNoSymbol << 16 | 1;
  // The main table, then the long prefixes' tables. A long prefix whose
  // table has 2^k entries holds at least k + 1 codes (all but the last one
  // are complete), so tables of 32 entries for every sixth symbol, and one
  // more for the last prefix, bound them.
  static constexpr std::size_t kTableSize =
      (std::size_t{1} << kQuickBits) + 32 * (kMaxSymbols / 6 + 2);
  static_assert(kTableSize <= kStartMask + 1);

  // Every pattern decodes as no code.
  void Clear();

  // Not cleared when made: Clear and Build write every entry before it is read.
  std::array<std::uint32_t, kTableSize> table_;
  std::array<std::uint16_t, kMaxSymbols> symbols_;  // by length, then symbol
};

}  // namespace installer::rar
