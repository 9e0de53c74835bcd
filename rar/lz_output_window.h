// The window of every LZ decoder (RAR 1.5, 2.0, 2.9/3.x, 5/7): a ring of a
// power-of-two size that holds the recent output, the one match copy, the
// filters waiting for their range to be whole, and the one flush that hands
// what the ring holds to the sink in large blocks. The memory
// (rar/window_memory.h) is backed page by page as it is first written, so a
// large declared dictionary costs nothing until the data fills it; it is not
// cleared: no byte that was not written since the last Reset reaches the
// output or a match (the short-match copy reads the bytes just after a match
// only to write them back as they were).
//
// Positions count the bytes written since the last Reset; a decoder keeps its
// window from entry to entry of a solid stream (and across volumes, which the
// container joins before the decoder sees them) and calls Reset for an entry
// that starts afresh.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "rar/decoder.h"
#include "rar/output_filters.h"
#include "rar/window_memory.h"

namespace installer::rar {

// A transform waiting for the window to hold its whole range.
struct OutputFilter {
  FilterKind kind;
  E8Positions e8_positions = E8Positions::kModuloImage;
  std::uint32_t length = 0;
  std::uint64_t start = 0;        // window position of the range
  std::uint32_t channels = 0;     // delta, audio; RGB: the row width
  std::uint32_t red_at = 0;       // RGB
};

class LzOutputWindow {
 public:
  // A window of at least `size` bytes (rounded up to a power of two, at
  // least 64 KiB); null when the memory cannot be had.
  static std::unique_ptr<LzOutputWindow> Make(std::size_t size);
  LzOutputWindow(const LzOutputWindow&) = delete;
  LzOutputWindow& operator=(const LzOutputWindow&) = delete;

  // Forgets everything written and every pending filter: matches may reach
  // back only into bytes written after this.
  void Reset() {
    position_ = flushed_ = start_ = 0;
    ClearFilters();
  }

  std::size_t Size() const { return mask_ + 1; }
  // Bytes written since the last Reset.
  std::uint64_t Position() const { return position_; }
  // Bytes written but not yet handed to the sink (or dropped).
  std::uint64_t Pending() const { return position_ - flushed_; }
  // The most one decoding step may write between two looks at ShouldFlush
  // (the longest RAR 5 match is 4100 bytes).
  static constexpr std::size_t kMaxStep = 8192;
  // How much output a decoder lets pile up before handing it on, at most:
  // small enough to be still in the processor's cache when the sink reads it.
  static constexpr std::size_t kHandOnChunk = 256 << 10;
  // Whether the pending bytes fill so much of the window that the next step
  // could overwrite some of them: hand them on first. It holds exactly from
  // FlushPoint on, so that a loop running up to FlushPoint always meets it.
  bool ShouldFlush() const { return Pending() + kMaxStep >= mask_ + 1; }

  void Put(std::uint8_t byte) { data_[position_++ & mask_] = byte; }

  // For a decoder's own loop, with the window's state in locals: the ring,
  // its mask, and the position from which ShouldFlush holds. After writing
  // data[position & mask] itself (or copying with CopyMatch), the loop hands
  // the position back with Advance.
  std::uint8_t* Ring() const { return data_; }
  std::size_t Mask() const { return mask_; }
  std::uint64_t FlushPoint() const { return flushed_ + (mask_ + 1) - kMaxStep; }
  // The oldest position a match may reach (the one of the last Reset).
  std::uint64_t Start() const { return start_; }
  void Advance(std::uint64_t position) { position_ = position; }
  // The byte `distance` back (1: the last one written).
  std::uint8_t Back(std::size_t distance) const { return data_[(position_ - distance) & mask_]; }

  // Repeats `length` bytes from `distance` back. False (nothing written)
  // when the distance reaches before the first byte since Reset or beyond
  // the window.
  bool Copy(std::uint64_t distance, std::size_t length) {
    return CopyMatch(data_, mask_, start_, position_, distance, length);
  }

  // The match copy itself, for a loop that keeps the ring, its mask, the
  // start (Start()) and the position in locals: `length` bytes from
  // `distance` back at `position`, which moves on by `length`. Writes
  // exactly the match's bytes: the ring's other bytes are history.
  //
  // With `kSpare`, for a decoder whose ring is larger than its format's
  // longest distance by at least kSpareBytes, the copy may also write up to
  // kSpareBytes past the match's end, which saves reading them first. Those
  // bytes are the oldest in the ring, kept for a match that reaches back
  // nearly the ring's whole size; such matches are refused instead. The
  // bytes are rewritten before anything else reads them; they are never
  // pending (a decoder hands its output on while more than kMaxStep bytes of
  // the ring are free).
  static constexpr std::size_t kSpareBytes = 32;
  template <bool kSpare = false>
  [[gnu::always_inline]] static bool CopyMatch(std::uint8_t* __restrict ring, std::size_t mask,
                                               std::uint64_t start, std::uint64_t& position,
                                               std::uint64_t distance, std::size_t length) {
    const std::uint64_t reach = kSpare ? mask + 1 - kSpareBytes : mask + 1;
    if (distance - 1 >= position - start || distance > reach) return false;
    const std::size_t to = static_cast<std::size_t>(position & mask);
    const std::size_t from = static_cast<std::size_t>((position - distance) & mask);
    position += length;
    if constexpr (kSpare) {
      // Sixteen bytes at a time from at least sixteen back (no step reads
      // what it writes), the last step running on past the match's end.
      if (distance >= 16 && to + length + kSpareBytes <= mask + 1 &&
          from + length + kSpareBytes <= mask + 1) {
        std::size_t i = 0;
        do {
          Copy16(ring + to + i, ring + from + i);
          i += 16;
        } while (i < length);
        return true;
      }
    } else if constexpr (std::endian::native == std::endian::little) {
      // The common match, short and from well back, away from the ring's
      // end: one sixteen-byte step with no branch on the length. The bytes
      // after the match keep their value (read, then written back as read).
      // (Valgrind's memcheck, which cannot follow the blend, reports the
      // match's bytes as taken from memory never written when those after
      // it were never written: the output is the same whatever they hold.)
      if (length <= 16 && distance >= 16 && to + 16 <= mask + 1 && from + 16 <= mask + 1) {
        using Bytes16 = unsigned __int128;
        Bytes16 source, kept;
        std::memcpy(&source, ring + from, 16);
        std::memcpy(&kept, ring + to, 16);
        const Bytes16 take = ~Bytes16{0} >> (128 - 8 * length);
        const Bytes16 merged = (source & take) | (kept & ~take);
        std::memcpy(ring + to, &merged, 16);
        return true;
      }
    }
    return CopyExactly(ring, mask, to, from, distance, length);
  }

  // Takes back the bytes written after `position` (not yet handed on).
  void Truncate(std::uint64_t position) {
    if (position >= flushed_ && position < position_) position_ = position;
  }

  // Forgets the pending bytes (those of an entry that failed, or those of a
  // last match beyond the entry's end) without handing them on; they stay in
  // the window's history. Pending filters whose range starts among them go
  // too (they can no longer run); those further on stay.
  void DropPending();
  // Forgets every pending filter.
  void ClearFilters() {
    filters_.clear();
    first_filter_ = 0;
  }

  // The entry being decoded: it starts at position `start` (filters count
  // their positions from there) and bytes from `end` on are never handed to
  // the sink (an entry's last match may run past its end). Without a call,
  // one entry from position 0 with no end.
  void SetEntry(std::uint64_t start, std::uint64_t end) {
    entry_start_ = start;
    end_ = end;
  }

  // Queues a transform of a range; the ranges come in order and do not
  // overlap, or repeat the previous range exactly (the second transform then
  // works on the first one's result). False when too many are pending or the
  // range goes back before what was queued or handed on.
  bool AddFilter(const OutputFilter& filter);
  // The last queued filter's range end, or 0 with none pending.
  std::uint64_t PendingFiltersEnd() const;
  // Whether a pending filter starts before `end`: its range never became
  // whole.
  bool FilterPendingBefore(std::uint64_t end) const;
  // Bytes handed on (or dropped) so far.
  std::uint64_t Flushed() const { return flushed_; }

  // Hands the pending bytes to the sink, up to the end (SetEnd), holding
  // back from the first filter whose range is not yet whole and applying
  // each filter whose range is. kStopped when the sink refused them,
  // kBadData when a filter cannot run on its range.
  DecodeStatus HandOn(OutputSink& sink);
  // The same, for decoders without filters: false when the sink refused.
  bool Flush(OutputSink& sink) { return HandOn(sink) == DecodeStatus::kOk; }

 private:
  LzOutputWindow() = default;

  // The match copy writing exactly the match's bytes, `to` and `from` its
  // ends' offsets in the ring.
  [[gnu::always_inline]] static bool CopyExactly(std::uint8_t* __restrict ring, std::size_t mask,
                                                 std::size_t to, std::size_t from,
                                                 std::uint64_t distance, std::size_t length) {
    // (A source just ahead of the destination in the ring, a distance within
    // eight bytes of the ring's size, takes the plain way too: the last
    // eight-byte step would read bytes this copy has written.)
    if (to + length <= mask + 1 && from + length <= mask + 1 && (from < to || from >= to + 8)) {
      std::uint8_t* d = ring + to;
      const std::uint8_t* s = ring + from;
      if (distance >= 8) {
        // No step reads a byte that this copy has yet to write: eight bytes
        // at a time, the last eight (overlapping the step before) ending
        // exactly at the match's end; a short match in two overlapping
        // halves.
        if (length >= 8) {
          for (std::size_t i = 0; i + 8 < length; i += 8) Store8(d + i, Load8(s + i));
          Store8(d + length - 8, Load8(s + length - 8));
        } else if (length >= 4) {
          const std::uint32_t head = Load4(s), tail = Load4(s + length - 4);
          Store4(d, head);
          Store4(d + length - 4, tail);
        } else if (length >= 2) {
          const std::uint16_t head = Load2(s), tail = Load2(s + length - 2);
          Store2(d, head);
          Store2(d + length - 2, tail);
        } else if (length == 1) {
          d[0] = s[0];
        }
        return true;
      }
      // A short distance repeats a pattern: its first eight bytes one by
      // one, then eight at a time from a whole number of periods back (at
      // least eight bytes, so that no step reads what it writes), the last
      // few one by one.
      static constexpr std::uint8_t kPeriods[8] = {0, 8, 8, 9, 8, 10, 12, 14};
      const std::size_t head = length < 8 ? length : 8;
      for (std::size_t i = 0; i < head; ++i) d[i] = s[i];
      const std::size_t step = kPeriods[distance];
      std::size_t i = 8;
      for (; i + 8 <= length; i += 8) Store8(d + i, Load8(d + i - step));
      for (; i < length; ++i) d[i] = d[i - distance];
      return true;
    }
    // Near the ring's end, where either side wraps: byte by byte.
    for (std::size_t i = 0; i < length; ++i) ring[(to + i) & mask] = ring[(from + i) & mask];
    return true;
  }
  static void Copy16(std::uint8_t* to, const std::uint8_t* from) {
    std::uint8_t bytes[16];
    std::memcpy(bytes, from, 16);
    std::memcpy(to, bytes, 16);
  }

  static std::uint64_t Load8(const std::uint8_t* p) {
    std::uint64_t value;
    std::memcpy(&value, p, 8);
    return value;
  }
  static void Store8(std::uint8_t* p, std::uint64_t value) { std::memcpy(p, &value, 8); }
  static std::uint32_t Load4(const std::uint8_t* p) {
    std::uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
  }
  static void Store4(std::uint8_t* p, std::uint32_t value) { std::memcpy(p, &value, 4); }
  static std::uint16_t Load2(const std::uint8_t* p) {
    std::uint16_t value;
    std::memcpy(&value, p, 2);
    return value;
  }
  static void Store2(std::uint8_t* p, std::uint16_t value) { std::memcpy(p, &value, 2); }

  bool WriteRing(OutputSink& sink, std::uint64_t from, std::uint64_t to);
  DecodeStatus ApplyFilters(OutputSink& sink);

  WindowMemory memory_;
  std::uint8_t* data_ = nullptr;  // memory_'s block, kept at hand for Put
  std::size_t mask_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t flushed_ = 0;
  std::uint64_t start_ = 0;
  std::uint64_t entry_start_ = 0;
  std::uint64_t end_ = ~std::uint64_t{0};

  std::vector<OutputFilter> filters_;
  std::size_t first_filter_ = 0;  // filters_ before it are done
  // A filter's range and a transform's output (made at the first filter).
  std::vector<std::uint8_t> filter_data_, filter_out_;
};

}  // namespace installer::rar
