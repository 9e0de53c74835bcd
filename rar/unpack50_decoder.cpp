// RAR 5 compressed data (and the RAR 7 algorithm, which only widens the
// distances): a sequence of blocks, each starting on a byte boundary with a
// small header (flags, a check byte, the block's size in bytes and the bits
// used of its last byte), optionally followed by the block's Huffman tables,
// then codes up to the block's last bit. The codes are literals, matches
// (length, distance), repeats of one of the four last distances, a repeat of
// the last match, and filter records that ask for a transform of a range of
// the output.
//
// The window (rar/lz_output_window.h) is a power of two at least as large as
// the dictionary (and large enough to hold a whole filter range while it is
// decoded). Output leaves it in large pieces: everything up to the next
// filter range, then each filter range, transformed, once it is whole.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "rar/bit_reader.h"
#include "rar/decoder.h"
#include "rar/huffman.h"
#include "rar/lz_output_window.h"
#include "rar/processor_features.h"
#include "rar/recent_distances.h"

namespace installer::rar {
namespace {

constexpr unsigned kLevelSymbols = 20;
constexpr unsigned kMainSymbols = 306;
constexpr unsigned kDistanceSymbols5 = 64;
constexpr unsigned kDistanceSymbols7 = 80;
constexpr unsigned kAlignSymbols = 16;
constexpr unsigned kLengthSymbols = 44;
constexpr unsigned kMaxTableSize = kMainSymbols + kDistanceSymbols7 + kAlignSymbols + kLengthSymbols;

// The longest a single code writes: length slot 43 (4097) plus the bonus of
// a far distance (3).
constexpr std::uint64_t kMaxMatch = 4100;
// The smallest window: a whole filter range, a chunk of output and a match
// always fit in it beside each other.
constexpr std::uint64_t kMinWindow = 8 << 20;
static_assert(kMaxMatch <= LzOutputWindow::kMaxStep);
// Largest range one filter may cover.
constexpr std::uint32_t kMaxFilterSize = 0x400000;
// The filter types as the records number them.
constexpr std::uint32_t kFilterDelta = 0, kFilterE8 = 1, kFilterE8E9 = 2, kFilterArm = 3;


// Lengths by slot: the first eight stand for 2 to 9, then each group of
// four doubles the step, with as many extra bits as the step needs.
struct LengthSlots {
  std::uint32_t base[kLengthSymbols];
  std::uint8_t extra[kLengthSymbols];
};
constexpr LengthSlots MakeLengthSlots() {
  LengthSlots slots{};
  for (unsigned slot = 0; slot < kLengthSymbols; ++slot) {
    const unsigned extra = slot < 8 ? 0 : slot / 4 - 1;
    slots.extra[slot] = static_cast<std::uint8_t>(extra);
    slots.base[slot] = slot < 8 ? 2 + slot : 2 + ((4 | (slot & 3)) << extra);
  }
  return slots;
}
constexpr LengthSlots kLengthSlots = MakeLengthSlots();
static_assert(kLengthSlots.base[43] + (1u << kLengthSlots.extra[43]) - 1 == 4097);

// Distances by slot: slots 0 to 3 stand for 1 to 4, then each pair of
// slots doubles the step. Up to three extra bits are read directly; from
// four on, the low four come from the align code and the rest (`direct`,
// placed at `shift` 4) are read directly.
// A match's length grows by one for a distance above 0x100, another above
// 0x2000 and another above 0x40000: `bonus`, the same for every distance of
// a slot.
struct DistanceSlots {
  std::uint64_t base[kDistanceSymbols7];
  std::uint8_t direct[kDistanceSymbols7];
  std::uint8_t shift[kDistanceSymbols7];
  std::uint8_t bonus[kDistanceSymbols7];
};
constexpr DistanceSlots MakeDistanceSlots() {
  DistanceSlots slots{};
  for (unsigned slot = 0; slot < kDistanceSymbols7; ++slot) {
    if (slot < 4) {
      slots.base[slot] = 1 + slot;
      continue;
    }
    const unsigned extra = slot / 2 - 1;
    slots.base[slot] = 1 + (std::uint64_t{2 | (slot & 1)} << extra);
    slots.direct[slot] = static_cast<std::uint8_t>(extra < 4 ? extra : extra - 4);
    slots.shift[slot] = extra < 4 ? 0 : 4;
  }
  for (unsigned slot = 0; slot < kDistanceSymbols7; ++slot) {
    const std::uint64_t base = slots.base[slot];
    slots.bonus[slot] = static_cast<std::uint8_t>((base > 0x100) + (base > 0x2000) + (base > 0x40000));
  }
  return slots;
}
constexpr DistanceSlots kDistanceSlots = MakeDistanceSlots();
// Each bonus step falls on a slot's start.
static_assert(kDistanceSlots.base[16] == 0x101 && kDistanceSlots.base[26] == 0x2001 &&
              kDistanceSlots.base[36] == 0x40001);
static_assert(kDistanceSlots.base[79] + (std::uint64_t{1} << 38) - 1 == (std::uint64_t{1} << 40));

// The bits that follow each symbol's code (HuffmanCode::Build): a length's
// extra bits after the main code's length symbols and after the length
// code, a distance's directly read bits after the distance code (those of
// the RAR 7 distances longer than HuffmanCode::kMaxTrailing are read apart).
//
// When the align code gives every low value four bits (symbol k is the code
// k: the four bits read as they stand), they are taken as trailing bits
// too, with the direct ones (`distance_flat`), where the two fit together.
struct TrailingBits {
  std::uint8_t main[kMainSymbols];
  std::uint8_t length[kLengthSymbols];
  std::uint8_t distance[kDistanceSymbols7];
  std::uint8_t distance_flat[kDistanceSymbols7];
  // Whether distance_flat takes the four low bits too (it differs from
  // distance).
  bool low_in_flat[kDistanceSymbols7];
};
constexpr TrailingBits MakeTrailingBits() {
  TrailingBits bits{};
  for (unsigned slot = 0; slot < kLengthSymbols; ++slot) {
    bits.main[262 + slot] = kLengthSlots.extra[slot];
    bits.length[slot] = kLengthSlots.extra[slot];
  }
  for (unsigned slot = 0; slot < kDistanceSymbols7; ++slot) {
    const unsigned direct = kDistanceSlots.direct[slot];
    bits.distance[slot] = static_cast<std::uint8_t>(direct <= HuffmanCode::kMaxTrailing ? direct : 0);
    bits.distance_flat[slot] = bits.distance[slot];
    if (kDistanceSlots.shift[slot] != 0 && direct + 4 <= HuffmanCode::kMaxTrailing) {
      bits.distance_flat[slot] = static_cast<std::uint8_t>(direct + 4);
      bits.low_in_flat[slot] = true;
    }
  }
  return bits;
}
constexpr TrailingBits kTrailing = MakeTrailingBits();
static_assert(262 + kLengthSymbols == kMainSymbols);
// What the loop takes after each fill of the bit cursor: a main code and a
// length's code with its extra bits, or a main code and three literals; a
// distance's code with its direct bits and the align code.
static_assert(kLengthSlots.extra[kLengthSymbols - 1] == 9);
static_assert(2 * HuffmanCode::kMaxLength + 9 <= BitCursor::kFilled);
static_assert(HuffmanCode::kMaxLength + 3 * HuffmanCode::kQuickBits <= BitCursor::kFilled);
static_assert(2 * HuffmanCode::kMaxLength + HuffmanCode::kMaxTrailing <= BitCursor::kFilled);

class Unpack50Decoder final : public Decoder {
 public:
  explicit Unpack50Decoder(bool version7)
      : distance_symbols_(version7 ? kDistanceSymbols7 : kDistanceSymbols5) {}

  bool Allocate(std::uint64_t window_size, std::uint64_t dictionary_size) {
    window_ = LzOutputWindow::Make(window_size);
    if (window_ == nullptr) return false;
    // Where the ring is larger than the dictionary, no match of the data
    // reaches its oldest bytes: the match copy may run on past a match.
    spare_ = window_->Size() >= dictionary_size + LzOutputWindow::kSpareBytes;
    return true;
  }

  DecodeStatus Decode(PackedInput& in, OutputSink& out, std::uint64_t unpacked_size,
                      bool solid) override {
    if (solid && !continuable_) return DecodeStatus::kBadData;
    if (!solid) Reset();
    continuable_ = false;
    BitReader bits(in);
    if (unpacked_size == 0 && bits.AtEnd()) {
      // Nothing packed for nothing unpacked. (An empty entry that does carry
      // data is read, for the tables it may hand to the next solid entry.)
      continuable_ = !bits.Failed();
      return bits.Failed() ? DecodeStatus::kReadError : DecodeStatus::kOk;
    }
    out_ = &out;
    window_->DropPending();
    const std::uint64_t pos = window_->Position();
    file_end_ = unpacked_size == kUnknownSize || unpacked_size > ~std::uint64_t{0} - pos
                    ? ~std::uint64_t{0}
                    : pos + unpacked_size;
    window_->ClearFilters();
    window_->SetEntry(pos, file_end_);
    SetLimit();
    DecodeStatus status = Run(bits);
    // Whatever the bits looked like, a failed input is the cause.
    if (status == DecodeStatus::kBadData && bits.Failed()) status = DecodeStatus::kReadError;
    out_ = nullptr;
    // Bytes of a last match beyond the entry's end are not handed on; the
    // next solid entry starts after them.
    window_->DropPending();
    window_->ClearFilters();
    if (status == DecodeStatus::kOk) continuable_ = true;
    return status;
  }

 private:
  struct BlockHeader {
    std::uint64_t end;  // bit position just past the block's data
    bool last;
    bool tables;
  };

  void Reset() {
    window_->Reset();
    tables_ready_ = false;
    recent_ = {};
    last_length_ = 0;
  }

  static DecodeStatus Damaged(const BitReader& bits) {
    return bits.Failed() ? DecodeStatus::kReadError : DecodeStatus::kBadData;
  }

  DecodeStatus Run(BitReader& bits) {
    for (;;) {
      BlockHeader block;
      if (!ReadBlockHeader(bits, block)) return Damaged(bits);
      if (block.tables) {
        if (!ReadTables(bits, block.end)) return Damaged(bits);
      } else if (!tables_ready_) {
        return DecodeStatus::kBadData;
      }
      bool file_done = false;
      DecodeStatus status = DecodeBlock(bits, block.end, file_done);
      if (status != DecodeStatus::kOk) return status;
      if (file_done) return DecodeStatus::kOk;
      if (bits.Position() != block.end || bits.Overrun()) return Damaged(bits);
      if (window_->Position() >= file_end_ || block.last) return Finish(bits);
    }
  }

  bool ReadBlockHeader(BitReader& bits, BlockHeader& block) {
    bits.AlignToByte();
    const std::uint32_t flags = bits.Read(8);
    const std::uint32_t check = bits.Read(8);
    const unsigned size_bytes = ((flags >> 3) & 7) + 1;
    if (size_bytes > 3) return false;
    std::uint32_t size = 0;
    for (unsigned i = 0; i < size_bytes; ++i) size |= bits.Read(8) << (8 * i);
    const std::uint32_t sum = 0x5a ^ flags ^ size ^ (size >> 8) ^ (size >> 16);
    if ((sum & 0xff) != check || bits.Overrun()) return false;
    const unsigned last_byte_bits = (flags & 7) + 1;
    block.end = bits.Position() + (size == 0 ? 0 : std::uint64_t{size} * 8 - (8 - last_byte_bits));
    block.last = (flags & 0x40) != 0;
    block.tables = (flags & 0x80) != 0;
    return true;
  }

  bool ReadTables(BitReader& bits, std::uint64_t block_end) {
    tables_ready_ = false;
    std::array<std::uint8_t, kLevelSymbols> level_lengths{};
    for (unsigned i = 0; i < kLevelSymbols;) {
      const std::uint32_t value = bits.Read(4);
      if (value != 15) {
        level_lengths[i++] = static_cast<std::uint8_t>(value);
        continue;
      }
      const std::uint32_t zeros = bits.Read(4);
      if (zeros == 0) {
        level_lengths[i++] = 15;
      } else {
        for (std::uint32_t k = 0; k < zeros + 2 && i < kLevelSymbols; ++k) level_lengths[i++] = 0;
      }
    }
    if (!level_.Build(level_lengths.data(), kLevelSymbols)) return false;

    const unsigned total = kMainSymbols + distance_symbols_ + kAlignSymbols + kLengthSymbols;
    std::array<std::uint8_t, kMaxTableSize> lengths{};
    for (unsigned i = 0; i < total;) {
      const int symbol = level_.Decode(bits);
      if (symbol < 0) return false;
      if (symbol < 16) {
        lengths[i++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      const bool short_run = symbol == 16 || symbol == 18;
      const std::uint32_t count = short_run ? bits.Read(3) + 3 : bits.Read(7) + 11;
      std::uint8_t value = 0;
      if (symbol < 18) {
        if (i == 0) return false;  // nothing to repeat
        value = lengths[i - 1];
      }
      for (std::uint32_t k = 0; k < count && i < total; ++k) lengths[i++] = value;
    }
    if (bits.Position() > block_end || bits.Overrun()) return false;
    const std::uint8_t* at = lengths.data();
    if (!main_.Build(at, kMainSymbols, kTrailing.main)) return false;
    at += kMainSymbols;
    const std::uint8_t* align_lengths = at + distance_symbols_;
    align_flat_ = std::all_of(align_lengths, align_lengths + kAlignSymbols,
                              [](std::uint8_t length) { return length == 4; });
    if (!distance_.Build(at, distance_symbols_,
                         align_flat_ ? kTrailing.distance_flat : kTrailing.distance))
      return false;
    at += distance_symbols_;
    if (!align_.Build(at, kAlignSymbols)) return false;
    at += kAlignSymbols;
    if (!length_.Build(at, kLengthSymbols, kTrailing.length)) return false;
    tables_ready_ = true;
    return true;
  }

  // A distance from its slot: the slot's base, the bits read directly
  // (`direct`, taken with the slot's code unless there are more than
  // HuffmanCode::kMaxTrailing of them) and, for the longer ones, the low four
  // bits from the align code (taken with the direct bits when the align
  // code is flat). -1 (all ones) when the align code fails. The
  // cursor was filled (BitCursor::Fill) just before the distance's code:
  // 56 bits hold the code, 26 direct bits and the align code; the longer
  // ones (RAR 7) fill again.
  [[gnu::always_inline]] std::uint64_t ReadDistance(BitCursor& bits, unsigned slot,
                                                    std::uint32_t direct) {
    std::uint64_t distance = kDistanceSlots.base[slot];
    const unsigned shift = kDistanceSlots.shift[slot];
    if (align_flat_ && kTrailing.low_in_flat[slot])
      return distance + direct;
    if (kDistanceSlots.direct[slot] <= HuffmanCode::kMaxTrailing) {
      distance += std::uint64_t{direct} << shift;
    } else {
      const std::uint64_t high = bits.Read(kDistanceSlots.direct[slot] - 26);
      bits.Fill();
      distance += (high << 26 | bits.ReadFilled(26)) << 4;
    }
    if (shift == 0) return distance;
    const int low = align_.DecodeFilled(bits);
    if (low < 0) return ~std::uint64_t{0};
    return distance + static_cast<unsigned>(low);
  }

  bool ReadFilter(BitReader& bits) {
    auto number = [&bits] {
      const unsigned bytes = bits.Read(2) + 1;
      std::uint32_t value = 0;
      for (unsigned i = 0; i < bytes; ++i) value |= bits.Read(8) << (8 * i);
      return value;
    };
    const std::uint32_t offset = number();
    const std::uint32_t length = number();
    const std::uint32_t type = bits.Read(3);
    std::uint32_t channels = 0;
    if (type == kFilterDelta) channels = bits.Read(5) + 1;
    if (bits.Overrun() || length > kMaxFilterSize) return false;
    if (type > kFilterArm) {
      unknown_filter_ = true;
      return false;
    }
    if (length == 0) return true;  // covers nothing
    const std::uint64_t start = window_->Position() + offset;
    if (start < window_->PendingFiltersEnd()) return false;  // ranges overlap or go back
    OutputFilter filter{};
    filter.kind = type == kFilterDelta ? FilterKind::kDelta
                  : type == kFilterE8  ? FilterKind::kE8
                  : type == kFilterE8E9 ? FilterKind::kE8E9
                                        : FilterKind::kArm;
    filter.e8_positions = E8Positions::kModuloImage;
    filter.start = start;
    filter.length = length;
    filter.channels = channels;
    return window_->AddFilter(filter);
  }

  void SetLimit() {
    limit_ = std::min({file_end_, window_->Position() + LzOutputWindow::kHandOnChunk, window_->FlushPoint()});
  }


  // The block's loop, built for any x86-64 processor and for those with
  // BMI1 and BMI2, where its many shifts by a count held in a register take
  // one step each; and for a window where the match copy may run on past a
  // match (spare_) or not.
  DecodeStatus DecodeBlock(BitReader& bits, std::uint64_t block_end, bool& file_done) {
    if (HasBitManipulation())
      return spare_ ? DecodeBlockWithBitManipulation<true>(bits, block_end, file_done)
                    : DecodeBlockWithBitManipulation<false>(bits, block_end, file_done);
    return spare_ ? DecodeBlockPlain<true>(bits, block_end, file_done)
                  : DecodeBlockPlain<false>(bits, block_end, file_done);
  }
  template <bool kSpare>
  DecodeStatus DecodeBlockPlain(BitReader& bits, std::uint64_t block_end, bool& file_done) {
    return DecodeBlockLoop<kSpare>(bits, block_end, file_done);
  }
  template <bool kSpare>
  RAR_BIT_MANIPULATION_TARGET DecodeStatus DecodeBlockWithBitManipulation(BitReader& bits,
                                                                          std::uint64_t block_end,
                                                                          bool& file_done) {
    return DecodeBlockLoop<kSpare>(bits, block_end, file_done);
  }

  // `kSpare`: whether the match copy may run on past a match (spare_).
  template <bool kSpare>
  [[gnu::always_inline]] DecodeStatus DecodeBlockLoop(BitReader& reader, std::uint64_t block_end,
                                                      bool& file_done) {
    // The hot state lives in locals; the window never aliases it.
    std::uint8_t* __restrict const window = window_->Ring();
    const std::size_t mask = window_->Mask();
    std::uint64_t pos = window_->Position();
    std::uint64_t limit = limit_;
    RecentDistances<std::uint64_t> recent = recent_;
    std::uint32_t last_length = last_length_;
    BitCursor bits(reader);
    DecodeStatus status = DecodeStatus::kOk;
    // The repeat state goes back to the decoder before the reader is used on
    // its own and when the loop ends.
    auto keep_state = [&] {
      recent_ = recent;
      last_length_ = last_length;
    };
    for (;;) {
      const std::uint64_t here = bits.Position();
      if (here >= block_end) break;
      if (pos >= limit) {
        window_->Advance(pos);
        bits.Store();
        if (reader.Overrun()) return Damaged(reader);
        status = Flush();
        if (status != DecodeStatus::kOk) return status;
        if (pos >= file_end_) {
          file_done = true;
          keep_state();
          return Finish(reader);
        }
        SetLimit();
        limit = limit_;
        if (pos >= limit) return DecodeStatus::kBadData;  // a filter range larger than the window
        bits.Load();
        continue;
      }
      // One fill for the main code and then either a length's code and
      // extra bits (15 + 15 + 9 bits at most) or three more literals
      // (15 + 30).
      std::uint32_t trailing;
      const unsigned symbol = main_.FillAndDecodeSymbolWithTrailing(bits, trailing);
      if (symbol < 256) {
        window[pos & mask] = static_cast<std::uint8_t>(symbol);
        ++pos;
        // More literals from one look at the bits, none beyond the block's
        // end.
        const std::uint64_t now = bits.Position();
        bits.SkipFilled(main_.FollowingLiterals(bits.PeekFilled64(), window, mask, pos, limit,
                                                now < block_end ? block_end - now : 0));
        continue;
      }
      std::uint64_t distance;
      std::uint32_t length;
      if (symbol - 262 < kLengthSymbols) {
        length = kLengthSlots.base[symbol - 262] + trailing;
        // A second fill for the distance: its code, at most 26 extra bits
        // and the align code (15 + 26 + 15).
        std::uint32_t direct;
        const int slot = distance_.FillAndDecodeWithTrailing(bits, direct);
        if (slot < 0) {
          status = DecodeStatus::kBadData;
          break;
        }
        length += kDistanceSlots.bonus[slot];
        distance = ReadDistance(bits, static_cast<unsigned>(slot), direct);
        recent.Push(distance);
      } else if (symbol - 258 < 4) {
        distance = recent.Repeat(symbol - 258);
        std::uint32_t extra;
        const int slot = length_.DecodeWithTrailing(bits, extra);
        if (slot < 0) {
          status = DecodeStatus::kBadData;
          break;
        }
        length = kLengthSlots.base[slot] + extra;
      } else if (symbol == 257) {
        if (last_length == 0) {
          bits.Store();
          const bool overrun = reader.Overrun();
          bits.Load();
          if (overrun) {
            status = DecodeStatus::kBadData;
            break;
          }
          continue;
        }
        distance = recent.Latest();
        length = last_length;
      } else if (symbol == 256) {
        window_->Advance(pos);
        keep_state();
        bits.Store();
        if (!ReadFilter(reader)) {
          if (unknown_filter_) {
            unknown_filter_ = false;
            return DecodeStatus::kUnsupported;
          }
          return Damaged(reader);
        }
        bits.Load();
        continue;
      } else {
        status = DecodeStatus::kBadData;  // no code
        break;
      }
      last_length = length;
      // (Positions count from the window's last Reset, its start.)
      if (!LzOutputWindow::CopyMatch<kSpare>(window, mask, 0, pos, distance, length)) {
        status = DecodeStatus::kBadData;
        break;
      }
    }
    keep_state();
    bits.Store();
    window_->Advance(pos);
    if (status == DecodeStatus::kBadData) return Damaged(reader);
    return status;
  }

  // The entry's data has ended (its size reached, or its last block read):
  // hands on the rest, which must not end inside a filter range.
  DecodeStatus Finish(const BitReader& bits) {
    if (bits.Overrun()) return Damaged(bits);
    DecodeStatus status = Flush();
    if (status != DecodeStatus::kOk) return status;
    const std::uint64_t pos = window_->Position();
    const std::uint64_t end = std::min(pos, file_end_);
    if (file_end_ != ~std::uint64_t{0} && pos < file_end_) return DecodeStatus::kBadData;
    if (window_->Flushed() < end) return DecodeStatus::kBadData;  // stopped by an unfinished filter range
    if (window_->FilterPendingBefore(end)) return DecodeStatus::kBadData;
    return DecodeStatus::kOk;
  }

  // Hands on everything decoded so far up to the entry's end, except what
  // lies in a filter range not yet whole.
  DecodeStatus Flush() { return window_->HandOn(*out_); }

  const unsigned distance_symbols_;
  std::unique_ptr<LzOutputWindow> window_;
  bool spare_ = false;

  // Carried from entry to entry of a solid stream (with the window).
  HuffmanCode level_, main_, distance_, align_, length_;
  bool align_flat_ = false;  // distance_ takes the low four bits too
  bool tables_ready_ = false;
  RecentDistances<std::uint64_t> recent_;
  std::uint32_t last_length_ = 0;
  bool continuable_ = true;

  // The entry being decoded.
  OutputSink* out_ = nullptr;
  std::uint64_t file_end_ = 0;
  std::uint64_t limit_ = 0;  // decode up to here before handing on
  bool unknown_filter_ = false;
};

std::uint64_t WindowSizeFor(std::uint64_t dictionary_size) {
  std::uint64_t size = kMinWindow;
  while (size < dictionary_size) size <<= 1;
  return size;
}

}  // namespace

std::unique_ptr<Decoder> MakeUnpack50Decoder(std::uint64_t dictionary_size, bool version7,
                                             DecodeStatus& status) {
  // RAR 5 dictionaries go up to 4 GB. RAR 7 distances could reach 1 TB, but
  // archivers stop at 64 GB: a larger declaration is refused rather than
  // letting a hostile archive claim that much memory. (The window is only
  // mapped; pages are taken as the data fills them.)
  const std::uint64_t largest = version7 ? std::uint64_t{64} << 30 : std::uint64_t{4} << 30;
  if (dictionary_size > largest) {
    status = DecodeStatus::kUnsupported;
    return nullptr;
  }
  auto decoder = std::make_unique<Unpack50Decoder>(version7);
  if (!decoder->Allocate(WindowSizeFor(dictionary_size), dictionary_size)) {
    status = DecodeStatus::kNoMemory;
    return nullptr;
  }
  status = DecodeStatus::kOk;
  return decoder;
}

}  // namespace installer::rar
