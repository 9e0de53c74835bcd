// Reads an entry's packed data as a stream of bits, most significant bit of
// each byte first, as every RAR compression stores them. A 64-bit reservoir
// is refilled eight bytes at a time from a buffered PackedInput. Past the end
// of the data the stream reads as zero bits; a decoder that took any of those
// has bad data (Overrun()).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "rar/decoder.h"

namespace installer::rar {

// Eight bytes as a number, the first one most significant.
inline std::uint64_t LoadBigEndian64(const std::uint8_t* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

// The quick top-up of a reservoir holding `available` bits (0 to 63), while
// at least eight bytes are left at `next`: those eight below the bits held,
// then `next` moves on by the whole bytes that now sit in the reservoir, 56 to
// 63 bits in all (the count keeps its low three bits). Bits below the valid
// ones are the stream's own next bits (from an earlier load of the same
// bytes), so or-ing them in again is harmless.
[[gnu::always_inline]] inline void TopUpByWord(std::uint64_t& reservoir, const std::uint8_t*& next,
                                               unsigned& available) {
  reservoir |= LoadBigEndian64(next) >> available;
  next += 7 - (available >> 3);
  available |= 56;
}

class BitReader {
 public:
  explicit BitReader(PackedInput& input, std::size_t buffer_size = 1 << 16);

  // The next `count` bits (0 to 32) as a number, without taking them.
  std::uint32_t Peek(unsigned count) {
    if (available_ < count) Refill();
    return count == 0 ? 0 : static_cast<std::uint32_t>(reservoir_ >> (64 - count));
  }
  // Takes `count` bits (0 to 32).
  void Skip(unsigned count) {
    if (available_ < count) Refill();
    reservoir_ <<= count;
    available_ -= count;
    consumed_ += count;
  }
  std::uint32_t Read(unsigned count) {
    std::uint32_t value = Peek(count);
    Skip(count);
    return value;
  }
  // Skips to the next byte boundary of the stream.
  void AlignToByte() { Skip(static_cast<unsigned>((8 - consumed_ % 8) % 8)); }

  // Bits taken since the start.
  std::uint64_t Position() const { return consumed_; }
  // Whether more bits were taken than the data holds.
  bool Overrun() const { return input_done_ && consumed_ > data_bits_; }
  // Whether every bit of the data has been taken (and the input has ended).
  bool AtEnd();
  // Whether the input failed (PackedInput::Read returned -1).
  bool Failed() const { return failed_; }

 private:
  friend class BitCursor;

  void Refill();
  void RefillSlow();
  bool FetchBuffer();

  PackedInput& input_;
  // Filled by the input before any byte of it is read: never cleared.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t buffer_size_;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  std::uint64_t reservoir_ = 0;  // the next bits, left-aligned
  unsigned available_ = 0;       // valid bits in the reservoir
  std::uint64_t consumed_ = 0;
  std::uint64_t data_bits_ = 0;  // bits fetched from the input so far
  bool input_done_ = false;
  bool failed_ = false;
};

// A BitReader's state copied into a decoder's hot loop, so that it stays in
// registers: stores to the output (which may alias anything) then no longer
// force the reservoir through memory on every symbol. Store() hands the state
// back before the reader itself is used again (Load() takes it up again after);
// the cursor stores it when it goes out of scope unless that was done last.
class BitCursor {
 public:
  explicit BitCursor(BitReader& reader) : reader_(reader) { Load(); }
  [[gnu::always_inline]] ~BitCursor() {
    if (!stored_) Store();
  }
  BitCursor(const BitCursor&) = delete;
  BitCursor& operator=(const BitCursor&) = delete;

  BitReader& Reader() { return reader_; }

  // As BitReader's: bits taken since the start.
  std::uint64_t Position() const {
    return base_ + reinterpret_cast<std::uintptr_t>(next_) * 8 - available_;
  }

  // As BitReader's: the next `count` bits (0 to 32), without taking them.
  [[gnu::always_inline]] std::uint32_t Peek(unsigned count) {
    if (available_ < count) Refill();
    // Shifted in two steps so that a count of 0 gives 0.
    return static_cast<std::uint32_t>(reservoir_ >> (63 - count) >> 1);
  }
  [[gnu::always_inline]] void Skip(unsigned count) {
    if (available_ < count) Refill();
    reservoir_ <<= count;
    available_ -= count;
  }
  [[gnu::always_inline]] std::uint32_t Read(unsigned count) {
    std::uint32_t value = Peek(count);
    Skip(count);
    return value;
  }

  // Tops the reservoir up to at least kFilled bits (zeros past the end of
  // the data, as ever), whatever it holds now. The loads of a symbol group
  // that follow may then take up to kFilled bits in all with the Filled
  // variants, which skip the per-call check.
  static constexpr unsigned kFilled = 56;
  [[gnu::always_inline]] void Fill() { Refill(); }
  std::uint32_t PeekFilled(unsigned count) const {
    return static_cast<std::uint32_t>(reservoir_ >> (63 - count) >> 1);
  }
  // How many of the reservoir's bits are the stream's own and not yet taken.
  unsigned Held() const { return available_; }
  // The whole reservoir, the next bit first: as many of its bits are the
  // stream's own as were filled and not taken since.
  std::uint64_t PeekFilled64() const { return reservoir_; }
  void SkipFilled(unsigned count) {
    reservoir_ <<= count;
    available_ -= count;
  }
  std::uint32_t ReadFilled(unsigned count) {
    const std::uint32_t value = PeekFilled(count);
    SkipFilled(count);
    return value;
  }

  [[gnu::always_inline]] void Store() {
    reader_.consumed_ +=
        static_cast<std::uint64_t>(next_ - loaded_next_) * 8 + loaded_available_ - available_;
    reader_.reservoir_ = reservoir_;
    reader_.available_ = available_;
    reader_.next_ = next_;
    stored_ = true;
  }
  [[gnu::always_inline]] void Load() {
    reservoir_ = reader_.reservoir_;
    available_ = reader_.available_;
    next_ = reader_.next_;
    end_ = reader_.end_;
    loaded_next_ = next_;
    loaded_available_ = available_;
    // Position() from the cursor's own state (wrapping arithmetic).
    base_ = reader_.consumed_ - reinterpret_cast<std::uintptr_t>(next_) * 8 + available_;
    stored_ = false;
  }

 private:
  [[gnu::always_inline]] void Refill() {
    if (end_ - next_ >= 8) [[likely]] {
      TopUpByWord(reservoir_, next_, available_);
      return;
    }
    Store();
    reader_.RefillSlow();
    Load();
  }

  BitReader& reader_;
  std::uint64_t reservoir_ = 0;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  unsigned available_ = 0;
  const std::uint8_t* loaded_next_ = nullptr;
  unsigned loaded_available_ = 0;
  std::uint64_t base_ = 0;
  bool stored_ = false;
};

}  // namespace installer::rar
