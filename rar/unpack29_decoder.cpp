// RAR 2.9/3.x unpacking (compression versions 29 and 36): LZ blocks coded
// with four canonical Huffman tables, PPMd blocks, and filters applied to
// stretches of the output.
//
// Positions are counted in bytes since the window was last started afresh;
// the window (rar/lz_output_window.h) holds the last 4 MiB of output (the
// format's longest distance) and the filters waiting for their blocks.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "rar/bit_reader.h"
#include "rar/decoder.h"
#include "rar/huffman.h"
#include "rar/ppmd_model.h"
#include "rar/processor_features.h"
#include "rar/lz_output_window.h"
#include "rar/recent_distances.h"
#include "rar/unpack29_filters.h"

namespace installer::rar {
namespace {

constexpr std::size_t kMainSymbols = 299;
constexpr std::size_t kDistanceSymbols = 60;
constexpr std::size_t kLowDistanceSymbols = 17;
constexpr std::size_t kLengthSymbols = 28;
constexpr std::size_t kAllLengths =
    kMainSymbols + kDistanceSymbols + kLowDistanceSymbols + kLengthSymbols;
constexpr std::size_t kPreSymbols = 20;

// The format's longest distance (its largest dictionary), and so the window.
constexpr std::uint32_t kMaxDistance = 1u << 22;

// The filters' limits: the virtual machine's memory bounds a block; the
// pending records and known programs are bounded to keep memory small.
constexpr std::uint32_t kMaxFilterBlock = 0x40000;
constexpr std::uint32_t kMaxProgramSize = 0x10000;
constexpr std::uint32_t kMaxUserGlobalData = 0x2000 - 0x40;
constexpr std::size_t kMaxPrograms = 1024;

constexpr std::uint8_t kLengthBase[kLengthSymbols] = {0,  1,  2,  3,  4,  5,   6,   7,   8,   10,
                                                      12, 14, 16, 20, 24, 28,  32,  40,  48,  56,
                                                      64, 80, 96, 112, 128, 160, 192, 224};
constexpr std::uint8_t kLengthBits[kLengthSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                      2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

struct DistanceSlots {
  std::uint32_t base[kDistanceSymbols];
  std::uint8_t bits[kDistanceSymbols];
};

// Two slots per bit count up to 16 bits, then sixteen-bit and eighteen-bit
// steps up to 4 MiB.
constexpr DistanceSlots MakeDistanceSlots() {
  DistanceSlots slots{};
  std::uint32_t base = 0;
  for (std::size_t i = 0; i < kDistanceSymbols; ++i) {
    std::uint8_t bits = 0;
    if (i < 4) bits = 0;
    else if (i < 36) bits = static_cast<std::uint8_t>(i / 2 - 1);
    else if (i < 48) bits = 16;
    else bits = 18;
    slots.base[i] = base;
    slots.bits[i] = bits;
    base += 1u << bits;
  }
  return slots;
}
constexpr DistanceSlots kDistance = MakeDistanceSlots();
static_assert(kDistance.base[59] + (1u << 18) == kMaxDistance);
static_assert(kDistance.base[36] == 262144 && kDistance.base[48] == 1048576);

// A long match's length grows by one from a distance of 0x2000 and by one
// more from 0x40000: looked up by the distance's top bits (both bounds are
// multiples of 0x2000). A long match's distance is at most kMaxDistance, the
// last slot's base and all its bits: the table's last index.
constexpr auto kLengthBonus = [] {
  std::array<std::uint8_t, (kMaxDistance >> 13) + 1> bonus{};
  for (std::size_t i = 0; i < bonus.size(); ++i)
    bonus[i] = static_cast<std::uint8_t>((i >= (0x2000 >> 13)) + (i >= (0x40000 >> 13)));
  return bonus;
}();

constexpr std::uint8_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr std::uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// The bits that follow each symbol's code (HuffmanCode::Build): a length's
// extra bits after the main code's length symbols and after the length
// code, a short distance's after its symbol, and a distance's directly read
// bits (all but the low four of the longer ones) after the distance code.
// When the low bits' code gives each of the sixteen values four bits and
// has no repeat symbol (the code k: the four bits read as they stand), they
// are taken with the direct ones (`distance_flat`).
struct TrailingBits {
  std::uint8_t main[kMainSymbols];
  std::uint8_t length[kLengthSymbols];
  std::uint8_t distance[kDistanceSymbols];
  std::uint8_t distance_flat[kDistanceSymbols];
};
constexpr TrailingBits MakeTrailingBits() {
  TrailingBits bits{};
  for (std::size_t slot = 0; slot < 8; ++slot) bits.main[263 + slot] = kShortBits[slot];
  for (std::size_t slot = 0; slot < kLengthSymbols; ++slot) {
    bits.main[271 + slot] = kLengthBits[slot];
    bits.length[slot] = kLengthBits[slot];
  }
  for (std::size_t slot = 0; slot < kDistanceSymbols; ++slot) {
    bits.distance[slot] = static_cast<std::uint8_t>(slot > 9 ? kDistance.bits[slot] - 4 : kDistance.bits[slot]);
    bits.distance_flat[slot] = kDistance.bits[slot];
  }
  return bits;
}
constexpr TrailingBits kTrailing = MakeTrailingBits();
static_assert(271 + kLengthSymbols == kMainSymbols);
// What the loop takes after each fill of the bit cursor: a main code and a
// length's code with its extra bits, or a main code and three literals; a
// distance's code with its direct bits and the low bits' code.
static_assert(kLengthBits[kLengthSymbols - 1] == 5 && kShortBits[7] == 6 &&
              kDistance.bits[kDistanceSymbols - 1] - 4 == 14);
static_assert(2 * HuffmanCode::kMaxLength + 5 <= BitCursor::kFilled);
static_assert(HuffmanCode::kMaxLength + 3 * HuffmanCode::kQuickBits <= BitCursor::kFilled);
static_assert(2 * HuffmanCode::kMaxLength + 14 <= BitCursor::kFilled);
// A main code with a length's extra bits and a distance's code with all its
// bits (the low four read as they stand), after one fill.
static_assert(HuffmanCode::kMaxLength + 5 + HuffmanCode::kMaxLength + 18 <= BitCursor::kFilled);

// Reads a filter record: bits from the most significant end of each byte,
// zeros past the end (noted).
class RecordReader {
 public:
  RecordReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint32_t Bits(unsigned count) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i, ++at_) {
      value <<= 1;
      if (at_ / 8 >= size_) {
        past_end_ = true;
        continue;
      }
      value |= (data_[at_ / 8] >> (7 - at_ % 8)) & 1u;
    }
    return value;
  }

  // The format's variable-length numbers: a 2-bit selector, then 4, 8, 16 or
  // 32 bits; an 8-bit value below 16 extends to a negative one.
  std::uint32_t Number() {
    switch (Bits(2)) {
      case 0: return Bits(4);
      case 1: {
        std::uint32_t value = Bits(8);
        if (value >= 16) return value;
        return 0xFFFFFF00u | value << 4 | Bits(4);
      }
      case 2: return Bits(16);
      default: return Bits(32);
    }
  }

  bool PastEnd() const { return past_end_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool past_end_ = false;
};


class Unpack29Decoder final : public Decoder {
 public:
  // Takes the window's memory; false when the system refuses it. Its pages
  // are backed only when first written, so a small entry costs a few pages
  // and no clearing of the whole window.
  bool AllocateWindow() {
    // Larger than the longest distance, so that a match copy may run on
    // past its end (LzOutputWindow::CopyMatch).
    window_ = LzOutputWindow::Make(kMaxDistance + LzOutputWindow::kSpareBytes);
    return window_ != nullptr;
  }

  DecodeStatus Decode(PackedInput& in, OutputSink& out, std::uint64_t unpacked_size,
                      bool solid) override;

 private:
  enum class Stop { kLimit, kEndOfFile, kFailed };

  struct Program {
    StandardFilter kind;
    std::uint32_t block_length;  // the last block length given with it
  };

  void StartAfresh();
  bool Fail(DecodeStatus status) {
    if (failure_ == DecodeStatus::kOk) failure_ = status;
    return false;
  }
  DecodeStatus Failed(const BitReader& bits) const {
    return bits.Failed() ? DecodeStatus::kReadError : failure_;
  }

  bool ReadTables(BitReader& bits);
  bool ReadPpmHeader(BitReader& bits);
  // The LZ loop, built twice: for any x86-64 processor, and for those with
  // BMI1 and BMI2, where its many shifts by a count held in a register take
  // one step each.
  Stop DecodeLz(BitReader& bits, std::uint64_t limit) {
    return HasBitManipulation() ? DecodeLzWithBitManipulation(bits, limit) : DecodeLzPlain(bits, limit);
  }
  Stop DecodeLzPlain(BitReader& bits, std::uint64_t limit);
  RAR_BIT_MANIPULATION_TARGET Stop DecodeLzWithBitManipulation(BitReader& bits, std::uint64_t limit);
  [[gnu::always_inline]] Stop DecodeLzLoop(BitReader& bits, std::uint64_t limit);
  Stop DecodePpm(BitReader& bits, std::uint64_t limit);
  bool CopyMatch(std::uint64_t& pos, std::uint32_t distance, std::uint32_t length);
  bool ReadFilterLz(BitReader& bits);
  bool ReadFilterPpm(BitReader& bits);
  bool AddFilter(std::uint8_t flags);
  void ReadEndMark(BitReader& bits);

  bool Flush(OutputSink& out, bool final);

  std::unique_ptr<LzOutputWindow> window_;
  std::uint64_t pos_ = 0;          // next byte to decode (the window's position between steps)
  std::uint64_t entry_start_ = 0;  // where the current entry's bytes begin
  std::uint64_t entry_end_ = 0;    // where they end

  HuffmanCode main_;
  HuffmanCode distance_;
  HuffmanCode low_distance_;
  HuffmanCode length_;
  std::uint8_t lengths_[kAllLengths] = {};
  bool tables_ready_ = false;
  bool start_new_table_ = true;
  bool ppm_block_ = false;
  bool ppm_started_ = false;
  int ppm_escape_ = 2;

  // The last match's distance is always recent_.Latest() (every match puts
  // its distance in front, or repeats the one there).
  RecentDistances<std::uint32_t> recent_;
  std::uint32_t last_length_ = 0;
  std::uint32_t last_low_distance_ = 0;
  std::uint32_t low_distance_repeats_ = 0;
  // The low bits' code is flat (see TrailingBits): distance_ takes them.
  bool low_flat_ = false;

  PpmdModel ppm_;

  std::vector<Program> programs_;
  std::size_t last_program_ = 0;
  std::vector<std::uint8_t> record_;

  DecodeStatus failure_ = DecodeStatus::kOk;
  // Whether the state may be continued by a solid entry: the last entry
  // was decoded whole.
  bool continuable_ = true;
};

void Unpack29Decoder::StartAfresh() {
  window_->Reset();
  pos_ = 0;
  std::memset(lengths_, 0, sizeof lengths_);
  tables_ready_ = false;
  start_new_table_ = true;
  ppm_block_ = false;
  ppm_started_ = false;
  ppm_escape_ = 2;
  recent_ = {};
  last_length_ = last_low_distance_ = low_distance_repeats_ = 0;
  programs_.clear();
  last_program_ = 0;
  continuable_ = true;
}

DecodeStatus Unpack29Decoder::Decode(PackedInput& in, OutputSink& out,
                                     std::uint64_t unpacked_size, bool solid) {
  if (!solid) StartAfresh();
  if (!continuable_) return DecodeStatus::kBadData;
  continuable_ = false;
  failure_ = DecodeStatus::kOk;
  window_->Advance(pos_);
  window_->DropPending();
  entry_start_ = pos_;
  const bool size_known = unpacked_size != kUnknownSize;
  entry_end_ = !size_known || unpacked_size > std::numeric_limits<std::uint64_t>::max() - pos_
                   ? std::numeric_limits<std::uint64_t>::max()
                   : pos_ + unpacked_size;
  window_->SetEntry(entry_start_, entry_end_);

  BitReader bits(in);
  if (size_known && unpacked_size == 0 && bits.AtEnd()) {
    continuable_ = true;
    return bits.Failed() ? DecodeStatus::kReadError : DecodeStatus::kOk;
  }
  if ((start_new_table_ || !tables_ready_) && !ReadTables(bits)) return Failed(bits);

  bool end_mark = false;
  while (pos_ < entry_end_) {
    std::uint64_t limit = std::min({entry_end_, pos_ + LzOutputWindow::kHandOnChunk, window_->FlushPoint()});
    if (limit <= pos_) return DecodeStatus::kBadData;  // a filter holds back the whole window
    Stop stop = ppm_block_ ? DecodePpm(bits, limit) : DecodeLz(bits, limit);
    if (stop == Stop::kFailed || bits.Failed()) return Failed(bits);
    if (bits.Overrun()) return DecodeStatus::kBadData;
    if (!Flush(out, false)) return failure_;
    if (stop == Stop::kEndOfFile) {
      end_mark = true;
      break;
    }
  }
  // The entry's last bytes may be followed by its end mark, which tells
  // whether the next solid entry starts with new tables.
  if (!end_mark) ReadEndMark(bits);
  if (!Flush(out, true)) return failure_;
  if (size_known && pos_ < entry_end_) return DecodeStatus::kBadData;
  // Bytes of a final match beyond the entry's end are not the next entry's.
  window_->DropPending();
  continuable_ = true;
  return DecodeStatus::kOk;
}

bool Unpack29Decoder::ReadTables(BitReader& bits) {
  tables_ready_ = false;
  bits.AlignToByte();
  if (bits.Peek(1)) return ReadPpmHeader(bits);
  bits.Skip(1);
  // Without the "keep" bit the new lengths are not deltas to the old ones.
  if (!bits.Read(1)) std::memset(lengths_, 0, sizeof lengths_);

  std::uint8_t pre_lengths[kPreSymbols];
  for (std::size_t i = 0; i < kPreSymbols;) {
    std::uint8_t length = static_cast<std::uint8_t>(bits.Read(4));
    if (length == 15) {
      std::uint32_t zeros = bits.Read(4);
      if (zeros != 0) {
        for (zeros += 2; zeros > 0 && i < kPreSymbols; --zeros) pre_lengths[i++] = 0;
        continue;
      }
    }
    pre_lengths[i++] = length;
  }
  HuffmanCode pre;
  if (!pre.Build(pre_lengths, kPreSymbols)) return Fail(DecodeStatus::kBadData);

  for (std::size_t i = 0; i < kAllLengths;) {
    int symbol = pre.Decode(bits);
    if (symbol < 0 || bits.Overrun()) return Fail(DecodeStatus::kBadData);
    if (symbol < 16) {
      lengths_[i] = static_cast<std::uint8_t>((lengths_[i] + symbol) & 15);
      ++i;
    } else if (symbol < 18) {
      if (i == 0) return Fail(DecodeStatus::kBadData);
      std::uint32_t count = symbol == 16 ? 3 + bits.Read(3) : 11 + bits.Read(7);
      for (; count > 0 && i < kAllLengths; --count, ++i) lengths_[i] = lengths_[i - 1];
    } else {
      std::uint32_t count = symbol == 18 ? 3 + bits.Read(3) : 11 + bits.Read(7);
      for (; count > 0 && i < kAllLengths; --count) lengths_[i++] = 0;
    }
  }
  if (bits.Overrun()) return Fail(DecodeStatus::kBadData);
  const std::uint8_t* at = lengths_;
  // (Low bits still to repeat from the blocks before are not in the stream:
  // the flat way waits for the next tables.)
  const std::uint8_t* low_lengths = lengths_ + kMainSymbols + kDistanceSymbols;
  low_flat_ = low_distance_repeats_ == 0 && low_lengths[16] == 0 &&
              std::all_of(low_lengths, low_lengths + 16, [](std::uint8_t length) { return length == 4; });
  if (!main_.Build(at, kMainSymbols, kTrailing.main) ||
      !distance_.Build(at += kMainSymbols, kDistanceSymbols,
                       low_flat_ ? kTrailing.distance_flat : kTrailing.distance) ||
      !low_distance_.Build(at += kDistanceSymbols, kLowDistanceSymbols) ||
      !length_.Build(at += kLowDistanceSymbols, kLengthSymbols, kTrailing.length))
    return Fail(DecodeStatus::kBadData);
  ppm_block_ = false;
  tables_ready_ = true;
  start_new_table_ = false;
  return true;
}

bool Unpack29Decoder::ReadPpmHeader(BitReader& bits) {
  std::uint32_t flags = bits.Read(8) & 0x7f;
  std::uint32_t megabytes = 0;
  if (flags & 0x20) megabytes = bits.Read(8) + 1;
  if (flags & 0x40) ppm_escape_ = static_cast<int>(bits.Read(8));
  if (bits.Overrun()) return Fail(DecodeStatus::kBadData);
  if (flags & 0x20) {
    // A restart: a fresh model of the given order and memory.
    ppm_started_ = false;
    unsigned order = (flags & 0x1f) + 1;
    if (order > 16) order = 16 + (order - 16) * 3;
    if (order == 1) return Fail(DecodeStatus::kBadData);
    if (!ppm_.Restart(order, std::size_t{megabytes} << 20)) return Fail(DecodeStatus::kNoMemory);
    ppm_started_ = true;
  } else if (!ppm_started_ || !ppm_.Ready()) {
    return Fail(DecodeStatus::kBadData);  // continues a model that does not exist
  }
  ppm_.StartCoder(bits);
  if (bits.Overrun()) return Fail(DecodeStatus::kBadData);
  ppm_block_ = true;
  tables_ready_ = true;
  start_new_table_ = false;
  return true;
}

inline bool Unpack29Decoder::CopyMatch(std::uint64_t& pos, std::uint32_t distance,
                                       std::uint32_t length) {
  if (distance > kMaxDistance ||
      !LzOutputWindow::CopyMatch<true>(window_->Ring(), window_->Mask(), 0, pos, distance, length))
    return Fail(DecodeStatus::kBadData);
  return true;
}

inline Unpack29Decoder::Stop Unpack29Decoder::DecodeLzLoop(BitReader& reader, std::uint64_t limit) {
  std::uint8_t* __restrict const window = window_->Ring();
  const std::size_t mask = window_->Mask();
  BitCursor bits(reader);
  std::uint64_t pos = pos_;
  // The repeat state in locals while the loop runs; handed back whenever it
  // stops.
  RecentDistances<std::uint32_t> recent = recent_;
  std::uint32_t last_length = last_length_;
  std::uint32_t last_low = last_low_distance_, low_repeats = low_distance_repeats_;
  bool low_flat = low_flat_;
  auto keep_state = [&] {
    recent_ = recent;
    last_length_ = last_length;
    last_low_distance_ = last_low;
    low_distance_repeats_ = low_repeats;
    pos_ = pos;
  };
  while (pos < limit) {
    // One fill for the main code and then either a length's code and extra
    // bits (15 + 15 + 5 bits at most) or three more literals (15 + 30).
    std::uint32_t trailing;
    const unsigned symbol = main_.FillAndDecodeSymbolWithTrailing(bits, trailing);
    if (symbol < 256) {
      window[pos & mask] = static_cast<std::uint8_t>(symbol);
      ++pos;
      bits.SkipFilled(main_.FollowingLiterals(bits.PeekFilled64(), window, mask, pos, limit, 32));
      continue;
    }
    std::uint32_t distance;
    std::uint32_t length;
    if (symbol - 271 < kLengthSymbols) {
      length = kLengthBase[symbol - 271] + 3u + trailing;
      // A second fill for the distance: its code, at most 14 more bits and
      // the code of the low four bits (15 + 14 + 15); with a flat low code,
      // the code and 18 bits, which the first fill holds still.
      std::uint32_t direct;
      const int slot = low_flat ? distance_.DecodeWithTrailing(bits, direct)
                                : distance_.FillAndDecodeWithTrailing(bits, direct);
      if (slot < 0) break;
      distance = kDistance.base[slot] + 1;
      if (slot > 9 && low_flat) {
        // The low four bits came with the direct ones.
        distance += direct;
        last_low = direct & 15;
      } else if (slot > 9) {
        // The low four bits have their own code (or repeat the last ones).
        distance += direct << 4;
        if (low_repeats > 0) {
          --low_repeats;
          distance += last_low;
        } else {
          const int low = low_distance_.DecodeFilled(bits);
          if (low < 0) break;
          if (low == 16) {
            low_repeats = 15;
            distance += last_low;
          } else {
            distance += static_cast<std::uint32_t>(low);
            last_low = static_cast<std::uint32_t>(low);
          }
        }
      } else {
        distance += direct;
      }
      length += kLengthBonus[distance >> 13];
      recent.Push(distance);
    } else if (symbol == 256) {
      keep_state();
      bits.Store();
      if (reader.Read(1)) {
        // New tables; the block that follows may be PPM.
        if (!ReadTables(reader)) return Stop::kFailed;
        if (ppm_block_) return Stop::kLimit;
        low_flat = low_flat_;
        bits.Load();
        continue;
      }
      start_new_table_ = reader.Read(1) != 0;
      return Stop::kEndOfFile;
    } else if (symbol == 257) {
      keep_state();
      bits.Store();
      if (!ReadFilterLz(reader)) return Stop::kFailed;
      bits.Load();
      continue;
    } else if (symbol == 258) {
      if (last_length == 0) {
        bits.Store();
        bool overrun = reader.Overrun();
        bits.Load();
        if (overrun) break;
        continue;
      }
      distance = recent.Latest();
      length = last_length;
    } else if (symbol <= 262) {
      distance = recent.Repeat(symbol - 259);
      std::uint32_t extra;
      const int slot = length_.DecodeWithTrailing(bits, extra);
      if (slot < 0) break;
      length = kLengthBase[slot] + 2u + extra;
    } else if (symbol <= 270) {
      distance = kShortBase[symbol - 263] + 1u + trailing;
      length = 2;
      recent.Push(distance);
    } else {
      break;  // no code
    }
    last_length = length;
    if (!LzOutputWindow::CopyMatch<true>(window, mask, 0, pos, distance, length)) {
      keep_state();
      Fail(DecodeStatus::kBadData);
      return Stop::kFailed;
    }
  }
  keep_state();
  if (pos < limit) {
    Fail(DecodeStatus::kBadData);
    return Stop::kFailed;
  }
  return Stop::kLimit;
}

Unpack29Decoder::Stop Unpack29Decoder::DecodeLzPlain(BitReader& bits, std::uint64_t limit) {
  return DecodeLzLoop(bits, limit);
}

RAR_BIT_MANIPULATION_TARGET Unpack29Decoder::Stop Unpack29Decoder::DecodeLzWithBitManipulation(
    BitReader& bits, std::uint64_t limit) {
  return DecodeLzLoop(bits, limit);
}

Unpack29Decoder::Stop Unpack29Decoder::DecodePpm(BitReader& bits, std::uint64_t limit) {
  std::uint8_t* const window = window_->Ring();
  const std::size_t mask = window_->Mask();
  std::uint64_t pos = pos_;
  auto bad = [&] {
    pos_ = pos;
    Fail(DecodeStatus::kBadData);
    return Stop::kFailed;
  };
  while (pos < limit) {
    int byte = ppm_.DecodeByte(bits);
    if (byte < 0) return bad();
    if (byte != ppm_escape_) {
      window[pos & mask] = static_cast<std::uint8_t>(byte);
      ++pos;
      continue;
    }
    int code = ppm_.DecodeByte(bits);
    if (code < 0) return bad();
    switch (code) {
      case 0:  // end of block: new tables follow
        pos_ = pos;
        return ReadTables(bits) ? Stop::kLimit : Stop::kFailed;
      case 2:  // end of file; a solid entry after it starts with a block header
        pos_ = pos;
        start_new_table_ = true;
        return Stop::kEndOfFile;
      case 3:
        pos_ = pos;
        if (!ReadFilterPpm(bits)) return Stop::kFailed;
        if (bits.Overrun()) return bad();
        break;
      case 4: {  // a match: three bytes of distance, one of length
        std::uint32_t distance = 0;
        for (int i = 0; i < 3; ++i) {
          int part = ppm_.DecodeByte(bits);
          if (part < 0) return bad();
          distance = distance << 8 | static_cast<std::uint32_t>(part);
        }
        int length = ppm_.DecodeByte(bits);
        if (length < 0) return bad();
        if (!CopyMatch(pos, distance + 2, static_cast<std::uint32_t>(length) + 32)) {
          pos_ = pos;
          return Stop::kFailed;
        }
        break;
      }
      case 5: {  // a run of the last byte
        int length = ppm_.DecodeByte(bits);
        if (length < 0) return bad();
        if (!CopyMatch(pos, 1, static_cast<std::uint32_t>(length) + 4)) {
          pos_ = pos;
          return Stop::kFailed;
        }
        break;
      }
      default:  // the escape byte itself
        window[pos & mask] = static_cast<std::uint8_t>(byte);
        ++pos;
        break;
    }
  }
  pos_ = pos;
  return Stop::kLimit;
}

bool Unpack29Decoder::ReadFilterLz(BitReader& bits) {
  std::uint8_t flags = static_cast<std::uint8_t>(bits.Read(8));
  std::uint32_t size = (flags & 7u) + 1;
  if (size == 7) size = bits.Read(8) + 7;
  else if (size == 8) size = bits.Read(16);
  record_.resize(size);
  for (std::uint32_t i = 0; i < size; ++i) record_[i] = static_cast<std::uint8_t>(bits.Read(8));
  if (bits.Overrun()) return Fail(DecodeStatus::kBadData);
  return AddFilter(flags);
}

bool Unpack29Decoder::ReadFilterPpm(BitReader& bits) {
  auto next = [&](std::uint32_t& value) {
    int byte = ppm_.DecodeByte(bits);
    value = static_cast<std::uint32_t>(byte);
    return byte >= 0;
  };
  std::uint32_t flags;
  if (!next(flags)) return Fail(DecodeStatus::kBadData);
  std::uint32_t size = (flags & 7u) + 1;
  std::uint32_t a;
  std::uint32_t b;
  if (size == 7) {
    if (!next(a)) return Fail(DecodeStatus::kBadData);
    size = a + 7;
  } else if (size == 8) {
    if (!next(a) || !next(b)) return Fail(DecodeStatus::kBadData);
    size = a << 8 | b;
  }
  record_.resize(size);
  for (std::uint32_t i = 0; i < size; ++i) {
    if (!next(a)) return Fail(DecodeStatus::kBadData);
    record_[i] = static_cast<std::uint8_t>(a);
  }
  return AddFilter(static_cast<std::uint8_t>(flags));
}

bool Unpack29Decoder::AddFilter(std::uint8_t flags) {
  RecordReader record(record_.data(), record_.size());
  if (flags & 0x80) {
    // A program number: 0 forgets every program and pending filter.
    std::uint32_t number = record.Number();
    if (number == 0) {
      programs_.clear();
      window_->ClearFilters();
    } else {
      --number;
    }
    if (number > programs_.size()) return Fail(DecodeStatus::kBadData);
    last_program_ = number;
  }
  if (last_program_ > programs_.size()) return Fail(DecodeStatus::kBadData);
  const bool new_program = last_program_ == programs_.size();

  std::uint64_t start = pos_ + record.Number();
  if (flags & 0x40) start += 258;
  std::uint32_t length = 0;
  if (flags & 0x20) length = record.Number();
  else if (!new_program) length = programs_[last_program_].block_length;

  std::uint32_t registers[7] = {};
  if (flags & 0x10) {
    std::uint32_t given = record.Bits(7);
    for (unsigned i = 0; i < 7; ++i)
      if (given & (1u << i)) registers[i] = record.Number();
  }

  StandardFilter kind;
  if (new_program) {
    std::uint32_t size = record.Number();
    if (size == 0 || size > kMaxProgramSize || programs_.size() >= kMaxPrograms)
      return Fail(DecodeStatus::kBadData);
    std::vector<std::uint8_t> code(size);
    std::uint8_t check = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
      code[i] = static_cast<std::uint8_t>(record.Bits(8));
      if (i > 0) check ^= code[i];
    }
    // The first byte is the exclusive or of the others.
    if (record.PastEnd() || check != code[0]) return Fail(DecodeStatus::kBadData);
    kind = IdentifyFilterProgram(code.data(), code.size());
    if (kind == StandardFilter::kUnknown) return Fail(DecodeStatus::kUnsupported);
    programs_.push_back({kind, length});
  } else {
    kind = programs_[last_program_].kind;
    programs_[last_program_].block_length = length;
  }

  if (flags & 0x08) {
    // Data for the program's global area: the standard programs read none.
    std::uint32_t size = record.Number();
    if (size > kMaxUserGlobalData) return Fail(DecodeStatus::kBadData);
    for (std::uint32_t i = 0; i < size; ++i) record.Bits(8);
  }
  if (record.PastEnd() || length > kMaxFilterBlock ||
      !StandardFilterFits(kind, length, registers[0], registers[1]))
    return Fail(DecodeStatus::kBadData);
  OutputFilter filter{};
  filter.kind = KindOf(kind);
  filter.e8_positions = E8Positions::kWhole32;
  filter.start = start;
  filter.length = length;
  filter.channels = registers[0];
  filter.red_at = registers[1];
  if (length > 0 && !window_->AddFilter(filter)) return Fail(DecodeStatus::kBadData);
  return true;
}

void Unpack29Decoder::ReadEndMark(BitReader& bits) {
  if (!tables_ready_ || bits.AtEnd()) return;
  if (ppm_block_) {
    // After PPM's end of file or end of block, a block header comes next.
    if (ppm_.DecodeByte(bits) == ppm_escape_) {
      int code = ppm_.DecodeByte(bits);
      if (code == 0 || code == 2) start_new_table_ = true;
    }
    return;
  }
  if (main_.Decode(bits) == 256 && bits.Read(1) == 0) start_new_table_ = bits.Read(1) != 0;
}

bool Unpack29Decoder::Flush(OutputSink& out, bool final) {
  window_->Advance(pos_);
  const DecodeStatus status = window_->HandOn(out);
  if (status != DecodeStatus::kOk) return Fail(status);
  // At the entry's end, a block held back that starts inside the entry
  // never becomes whole.
  if (final && window_->Flushed() < std::min(pos_, entry_end_)) return Fail(DecodeStatus::kBadData);
  return true;
}

}  // namespace

std::unique_ptr<Decoder> MakeUnpack29Decoder(std::uint64_t dictionary_size,
                                             DecodeStatus& status) {
  // Every dictionary of the format (4 MiB at most) fits the window: its
  // distances reach no further.
  (void)dictionary_size;
  std::unique_ptr<Unpack29Decoder> decoder(new (std::nothrow) Unpack29Decoder);
  if (decoder == nullptr || !decoder->AllocateWindow()) {
    status = DecodeStatus::kNoMemory;
    return nullptr;
  }
  status = DecodeStatus::kOk;
  return decoder;
}

}  // namespace installer::rar
