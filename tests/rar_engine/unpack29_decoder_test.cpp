// The RAR 2.9/3.x decoder on streams written here bit by bit (tables of
// equal-length codes, so every symbol's code is its number), and its filters
// on blocks whose results are worked out by hand from the filters'
// definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rar/decoder.h"
#include "rar/unpack29_filters.h"
#include "tests/rar_engine/decoder_test_support.h"

namespace installer::rar {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::MemoryInput;
using CollectingSink = test::MemorySink;

class BitWriter {
 public:
  void Put(std::uint32_t value, unsigned count) {
    for (unsigned i = count; i-- > 0; ++bits_) {
      if (bits_ % 8 == 0) bytes_.push_back(0);
      if (value >> i & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> bits_ % 8);
    }
  }
  void PutBytes(const Bytes& bytes) {
    for (std::uint8_t b : bytes) Put(b, 8);
  }
  // A number as filter records store them.
  void Number(std::uint32_t value) {
    if (value < 16) {
      Put(0, 2), Put(value, 4);
    } else if (value < 256) {
      Put(1, 2), Put(value, 8);
    } else if (value < 65536) {
      Put(2, 2), Put(value, 16);
    } else {
      Put(3, 2), Put(value, 32);
    }
  }
  void Align() { bits_ = bytes_.size() * 8; }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  std::uint64_t bits_ = 0;
};

constexpr std::uint8_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16, 20,
                                          24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr std::uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                          2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

unsigned DistanceBits(unsigned slot) {
  if (slot < 4) return 0;
  if (slot < 36) return slot / 2 - 1;
  return slot < 48 ? 16 : 18;
}

// The program of the archiver's standard E8 filter, as it appears in its
// archives (the decoder knows it by its CRC32 and length).
const Bytes kE8Program = {
    0x97, 0x1b, 0x01, 0x28, 0x07, 0x06, 0x98, 0x08, 0x00, 0x00, 0x00, 0xd1, 0x3a, 0x10,
    0x15, 0x92, 0xec, 0x50, 0xcb, 0x99, 0x20, 0xb9, 0x25, 0xf0, 0x29, 0x19, 0x15, 0x53,
    0x03, 0x12, 0xae, 0x51, 0x10, 0x35, 0x59, 0x2b, 0x60, 0x04, 0x15, 0x6d, 0x40, 0x66,
    0xab, 0x02, 0x34, 0x49, 0x04, 0x36, 0x02, 0x52, 0x3e, 0x97, 0x00};

// Writes an LZ stream: main codes of 9 bits, distance codes of 6, low
// distance and length codes of 5 (or, with `flat_low`, low distance codes of
// 4 bits for the sixteen values and none for the repeat symbol). Keeps the
// bytes the stream stands for.
class LzWriter {
 public:
  // `keep`: the lengths are given as changes to the previous tables' (here
  // none, so the tables stay the same).
  LzWriter& Tables(bool keep = false, bool flat_low = false) {
    bits_.Align();
    bits_.Put(0, 1);  // LZ
    bits_.Put(keep, 1);
    for (int i = 0; i < 20; ++i) bits_.Put(5, 4);
    auto length = [flat_low](int i) {
      if (i < 299) return 9;
      if (i < 359) return 6;
      if (i < 376 && flat_low) return i < 375 ? 4 : 0;
      return 5;
    };
    for (int i = 0; i < 404; ++i) bits_.Put(keep ? 0 : length(i), 5);
    if (!keep) flat_low_ = flat_low;
    return *this;
  }
  LzWriter& Literals(const std::string& text) {
    for (char c : text) Literal(static_cast<std::uint8_t>(c));
    return *this;
  }
  LzWriter& Literal(std::uint8_t byte) {
    bits_.Put(byte, 9);
    expected_.push_back(byte);
    return *this;
  }
  // `repeat_low`: the low distance bits by the repeat symbol (the last
  // ones, for this match and the next fifteen long ones).
  LzWriter& Match(std::uint32_t length, std::uint32_t distance, bool repeat_low = false) {
    std::uint32_t coded = length - (distance >= 0x2000) - (distance >= 0x40000);
    unsigned l = 27;
    while (kLengthBase[l] + 3u > coded) --l;
    bits_.Put(271 + l, 9);
    bits_.Put(coded - kLengthBase[l] - 3, kLengthBits[l]);
    unsigned slot = 0;
    std::uint32_t base = 0;
    while (base + (1u << DistanceBits(slot)) < distance) base += 1u << DistanceBits(slot++);
    bits_.Put(slot, 6);
    std::uint32_t extra = distance - 1 - base;
    if (slot > 9) {
      if (DistanceBits(slot) > 4) bits_.Put(extra >> 4, DistanceBits(slot) - 4);
      if (low_repeats_ > 0 || repeat_low) {
        // The low bits are the last ones again, and are not in the stream.
        EXPECT_EQ(extra & 15, last_low_) << "a match that repeats the low bits";
        if (repeat_low) bits_.Put(16, 5);
        low_repeats_ = repeat_low ? 15 : low_repeats_ - 1;
      } else {
        bits_.Put(extra & 15, flat_low_ ? 4 : 5);
        last_low_ = extra & 15;
      }
    } else {
      bits_.Put(extra, DistanceBits(slot));
    }
    return Copy(length, distance);
  }
  // Symbols 258 (the last match again), 259-262 (a cached distance with a
  // new length) and 263-270 (two bytes from a short distance); `distance`
  // is the one the symbol should stand for.
  LzWriter& RepeatLast(std::uint32_t length, std::uint32_t distance) {
    bits_.Put(258, 9);
    return Copy(length, distance);
  }
  LzWriter& Cached(unsigned index, std::uint32_t length, std::uint32_t distance) {
    bits_.Put(259 + index, 9);
    unsigned l = 27;
    while (kLengthBase[l] + 2u > length) --l;
    bits_.Put(l, 5);
    bits_.Put(length - kLengthBase[l] - 2, kLengthBits[l]);
    return Copy(length, distance);
  }
  LzWriter& Short(std::uint32_t distance) {
    static constexpr std::uint8_t kBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
    static constexpr std::uint8_t kBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};
    unsigned slot = 7;
    while (kBase[slot] + 1u > distance) --slot;
    bits_.Put(263 + slot, 9);
    bits_.Put(distance - kBase[slot] - 1, kBits[slot]);
    return Copy(2, distance);
  }
  LzWriter& EndOfFile(bool new_tables_next) {
    bits_.Put(256, 9);
    bits_.Put(0, 1);
    bits_.Put(new_tables_next, 1);
    return *this;
  }
  LzWriter& NewTables(bool keep, bool flat_low = false) {
    bits_.Put(256, 9);
    bits_.Put(1, 1);
    return Tables(keep, flat_low);
  }
  // Symbol 257 and a filter record.
  LzWriter& Filter(std::uint8_t flags, const Bytes& record) {
    bits_.Put(257, 9);
    std::size_t size = record.size();
    if (size <= 6) {
      bits_.Put(flags | static_cast<std::uint8_t>(size - 1), 8);
    } else if (size < 7 + 256) {
      bits_.Put(flags | 6, 8);
      bits_.Put(static_cast<std::uint32_t>(size - 7), 8);
    } else {
      bits_.Put(flags | 7, 8);
      bits_.Put(static_cast<std::uint32_t>(size), 16);
    }
    bits_.PutBytes(record);
    return *this;
  }
  const Bytes& data() const { return bits_.bytes(); }
  const Bytes& expected() const { return expected_; }
  Bytes& expected() { return expected_; }

 private:
  LzWriter& Copy(std::uint32_t length, std::uint32_t distance) {
    for (std::uint32_t i = 0; i < length; ++i)
      expected_.push_back(expected_[expected_.size() - distance]);
    return *this;
  }

  BitWriter bits_;
  Bytes expected_;
  bool flat_low_ = false;
  std::uint32_t last_low_ = 0, low_repeats_ = 0;
};

// A filter record defining the E8 program (number 1: the first new one)
// for `length` bytes from `offset` bytes ahead.
Bytes E8Record(std::uint32_t offset, std::uint32_t length, const Bytes& program = kE8Program) {
  BitWriter record;
  record.Number(1);
  record.Number(offset);
  record.Number(length);
  record.Number(static_cast<std::uint32_t>(program.size()));
  record.PutBytes(program);
  return record.bytes();
}
constexpr std::uint8_t kNewProgramWithLength = 0x80 | 0x20;

// Small pieces, so that codes and filter records straddle reads.
constexpr std::size_t kPiece = 7;

std::unique_ptr<Decoder> NewDecoder() {
  DecodeStatus status;
  auto decoder = MakeUnpack29Decoder(1 << 20, status);
  EXPECT_EQ(status, DecodeStatus::kOk);
  return decoder;
}

DecodeStatus Unpack(Decoder& decoder, const Bytes& data, std::uint64_t size, Bytes& out,
                 bool solid = false) {
  MemoryInput input(data, kPiece);
  CollectingSink sink;
  DecodeStatus status = decoder.Decode(input, sink, size, solid);
  out = sink.data();
  return status;
}

TEST(Unpack29Decoder, LiteralsAndEveryKindOfMatch) {
  LzWriter w;
  w.Tables().Literals("abcdefgh");
  w.Match(6, 4);         // the distance cache: 4
  w.RepeatLast(6, 4);    // the cache is unchanged
  w.Short(3);            // 3, 4
  w.Cached(1, 5, 4);     // 4 moves to the front: 4, 3
  w.Cached(0, 3, 4);
  w.Literals("xyz");
  for (int i = 0; i < 0x2000; ++i) w.Literal(static_cast<std::uint8_t>(i * 7 + (i >> 5)));
  w.Match(20, 0x2000);   // from 0x2000 on, a match is one longer than coded
  w.Match(250, 1);       // a run: the copy overlaps itself
  w.Match(30, 0x1234);   // low distance bits from their own code
  w.EndOfFile(false);
  auto decoder = NewDecoder();
  Bytes out;
  ASSERT_EQ(Unpack(*decoder, w.data(), w.expected().size(), out), DecodeStatus::kOk);
  EXPECT_EQ(out, w.expected());
  ASSERT_GE(out.size(), 33u);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 33), "abcdefghefghefghefghfgghfgghfgxyz");
}

// The low four bits of a long distance from a flat code (read as they
// stand), from the repeat symbol, and repeated across new tables: a repeat
// begun under one set of tables goes on under the next, flat or not, and the
// last low bits read under a flat code are the ones a later repeat takes.
TEST(Unpack29Decoder, LowDistanceBitsFlatOrRepeatedAcrossTables) {
  LzWriter w;
  w.Tables();
  for (int i = 0; i < 0x3000; ++i) w.Literal(static_cast<std::uint8_t>(i * 13 + (i >> 6)));
  w.Match(5, 0x1234);
  w.Match(6, 0x2a34, true);  // this and fifteen more long matches: low bits 3 again
  for (std::uint32_t i = 0; i < 5; ++i) w.Match(4, 0x1014 + 0x30 * i);
  w.NewTables(false, true);  // flat, but ten repeats are still to come
  for (std::uint32_t i = 0; i < 10; ++i) w.Match(7, 0x2004 + 0x50 * i).Literal('x');
  w.Match(4, 0x1ff9).Match(5, 0x0357).Short(9);  // now read as they stand
  w.NewTables(true);         // the same flat tables, kept
  w.Match(8, 0x2bcd).Cached(2, 4, 0x0357);
  w.NewTables(false);        // 5-bit codes again
  w.Match(6, 0x1a2d, true);  // the last low bits read under the flat code
  w.Match(9, 0x0e3d).Literals("end");
  w.EndOfFile(false);
  auto decoder = NewDecoder();
  Bytes out;
  ASSERT_EQ(Unpack(*decoder, w.data(), w.expected().size(), out), DecodeStatus::kOk);
  EXPECT_EQ(out, w.expected());
}

TEST(Unpack29Decoder, UnknownSizeEndsAtTheEndMark) {
  LzWriter w;
  w.Tables().Literals("hello, ").Match(7, 7).EndOfFile(false);
  auto decoder = NewDecoder();
  Bytes out;
  ASSERT_EQ(Unpack(*decoder, w.data(), kUnknownSize, out), DecodeStatus::kOk);
  EXPECT_EQ(std::string(out.begin(), out.end()), "hello, hello, ");
}

TEST(Unpack29Decoder, NeverHandsOutMoreThanTheSize) {
  LzWriter w;
  w.Tables().Literals("ab").Match(200, 2).EndOfFile(false);
  auto decoder = NewDecoder();
  Bytes out;
  ASSERT_EQ(Unpack(*decoder, w.data(), 101, out), DecodeStatus::kOk);
  ASSERT_EQ(out.size(), 101u);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), w.expected().begin()));
}

TEST(Unpack29Decoder, TablesChangeMidEntry) {
  for (bool keep : {false, true}) {
    LzWriter w;
    w.Tables().Literals("before").NewTables(keep).Literals("after").EndOfFile(false);
    auto decoder = NewDecoder();
    Bytes out;
    ASSERT_EQ(Unpack(*decoder, w.data(), 11, out), DecodeStatus::kOk) << keep;
    EXPECT_EQ(std::string(out.begin(), out.end()), "beforeafter");
  }
}

TEST(Unpack29Decoder, SolidEntryContinuesTheWindowAndTables) {
  LzWriter first;
  first.Tables().Literals("shared words, ").EndOfFile(false);  // the next entry keeps the tables
  LzWriter second;  // no tables of its own
  second.expected() = first.expected();
  second.Match(12, 14).Literals("!").EndOfFile(true);
  Bytes second_expected(second.expected().begin() + 14, second.expected().end());

  auto decoder = NewDecoder();
  Bytes out;
  ASSERT_EQ(Unpack(*decoder, first.data(), 14, out), DecodeStatus::kOk);
  ASSERT_EQ(Unpack(*decoder, second.data(), 13, out, /*solid=*/true), DecodeStatus::kOk);
  EXPECT_EQ(out, second_expected);
  EXPECT_EQ(std::string(out.begin(), out.end()), "shared words!");
  // The second entry's end mark announced new tables for the third.
  LzWriter third;
  third.expected() = second.expected();
  third.Tables().Literals("more ").Match(5, 11).EndOfFile(false);
  ASSERT_EQ(Unpack(*decoder, third.data(), 10, out, /*solid=*/true), DecodeStatus::kOk);
  EXPECT_EQ(std::string(out.begin(), out.end()), "more words");

  // Not solid: the window starts empty and the tables are not there.
  EXPECT_EQ(Unpack(*decoder, second.data(), 13, out, /*solid=*/false), DecodeStatus::kBadData);
  // After a failure a solid continuation is refused too.
  EXPECT_EQ(Unpack(*decoder, second.data(), 13, out, /*solid=*/true), DecodeStatus::kBadData);
}

TEST(Unpack29Decoder, SinkRefusalStops) {
  LzWriter w;
  w.Tables().Literals("0123456789").EndOfFile(false);
  auto decoder = NewDecoder();
  MemoryInput input(w.data(), kPiece);
  CollectingSink sink(5);
  EXPECT_EQ(decoder->Decode(input, sink, 10, false), DecodeStatus::kStopped);
}

TEST(Unpack29Decoder, InputFailureIsAReadError) {
  LzWriter w;
  w.Tables().Literals("0123456789");
  auto decoder = NewDecoder();
  MemoryInput input(w.data(), kPiece, /*fail_at_end=*/true);
  CollectingSink sink;
  EXPECT_EQ(decoder->Decode(input, sink, 1000, false), DecodeStatus::kReadError);
}

TEST(Unpack29Decoder, E8FilterConvertsAddressesFromItsFilePosition) {
  // Four bytes, then a filtered block of 16: CALLs whose targets were made
  // absolute. The block starts at file offset 4.
  LzWriter w;
  w.Tables().Literals("ABCD").Filter(kNewProgramWithLength, E8Record(0, 16));
  const Bytes block = {0x90, 0xE8, 0x00, 0x01, 0x00, 0x00, 0xE8, 0xF9, 0xFF, 0xFF,
                       0xFF, 0xE8, 0x00, 0x00, 0x00, 0x02};
  for (std::uint8_t b : block) w.Literal(b);
  w.Literals("tail").EndOfFile(false);
  auto decoder = NewDecoder();
  Bytes out;
  ASSERT_EQ(Unpack(*decoder, w.data(), 24, out), DecodeStatus::kOk);
  // 0x100 at offset 4+2 becomes 0x100 - 6; -7 at offset 4+7 is within the
  // file so it becomes -7 + 16 MiB; 0x02000000 is beyond 16 MiB and stays.
  const Bytes expected = {'A',  'B',  'C',  'D',  0x90, 0xE8, 0xFA, 0x00, 0x00, 0x00, 0xE8, 0xF9,
                          0xFF, 0xFF, 0x00, 0xE8, 0x00, 0x00, 0x00, 0x02, 't',  'a',  'i',  'l'};
  EXPECT_EQ(out, expected);
}

TEST(Unpack29Decoder, FilterProgramIsReusedByNumber) {
  // A record without a program number reuses the last program, and without
  // a length its last length.
  LzWriter w;
  w.Tables().Filter(kNewProgramWithLength, E8Record(0, 8));
  const Bytes call = {0xE8, 0x10, 0x00, 0x00, 0x00, 0x90, 0x90, 0x90};
  for (std::uint8_t b : call) w.Literal(b);
  BitWriter again;
  again.Number(0);  // starts right here; length as before
  w.Filter(0x00, again.bytes());
  for (std::uint8_t b : call) w.Literal(b);
  w.EndOfFile(false);
  auto decoder = NewDecoder();
  Bytes out;
  ASSERT_EQ(Unpack(*decoder, w.data(), 16, out), DecodeStatus::kOk);
  const Bytes expected = {0xE8, 0x0F, 0x00, 0x00, 0x00, 0x90, 0x90, 0x90,
                          0xE8, 0x07, 0x00, 0x00, 0x00, 0x90, 0x90, 0x90};
  EXPECT_EQ(out, expected);
}

Bytes FromHex(const char* hex) {
  Bytes bytes;
  for (; hex[0] && hex[1]; hex += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex, 2), nullptr, 16)));
  return bytes;
}

// The archiver's other standard programs (as RAR 3.x writes them).
const Bytes kE8E9Program = FromHex(
    "841b0128111069808000000d13a101c689d280ac9762855cc905c92f8148c8aa981895728881aac95b0020ab6a"
    "03355811a24821b01291f4b8");
const Bytes kItaniumProgram = FromHex(
    "469e08080c0c00000e0e08080000080800006c115a04ac0cc4cc5c0818462408f9a0442512124585990c140026"
    "2558999003381a08dc02300c4ed11d89a1e2d0551133608c5a2306de0618007ffffc4dcc1917b306c444b2325a"
    "44c4a601f424888338ccc4110987a6e04602b22403e2a032548352c5b170");
const Bytes kDeltaProgram = FromHex("2f019a4180ec27482f09766dd3ea415b5944e8175ce16c914c4e3f7700");
const Bytes kRgbProgram = FromHex(
    "c5019a4195c9a64dba4b140af49b804c0015a6a807262ac9c48b8662320f8664240666711998cc433331990066"
    "883330ccd10e980b3334400cd14666199a28cc4980b3334500cd18666199a30cc8980b3334604cd10668a52062"
    "6688334628050f320c4cd14668c50041e48fc8855e027cc9268183b09dc2de9c78acd668b40e71dbb249386e02"
    "2a2c412b109882490314f4e19700");
const Bytes kAudioProgram = FromHex(
    "47019a4195e5720dc26482749324b14006d8384400a8013411dca1ba01990cc4033119a4066622604d9a400d66"
    "8e60d030401826c1c8f6e62613789208e850bc5a07c6e9f520a9a0ed3733473966907019a39bcf258380c1bd30"
    "166e233493811609b050183b4dc84c059b88c528e0769390980b37118a59c480424843a947ee43346047d44a0d"
    "bbd359a486ee05094026c9342476a0306a20ea022004a041509e503fe6e128944601bd8b40f0681136c9a19238"
    "11419ca89510ee50662b00209511040262ac668c6aca2640b2671b4b26cc648a6271a2b8");

struct StandardProgramCase {
  const char* name;
  const Bytes* program;
  StandardFilter kind;
  std::uint32_t r0;  // the registers the record sets: 0 and 1
  std::uint32_t r1;
  std::size_t skip;  // bytes before the block (its file position)
  Bytes block;
  Bytes filtered;
};

Bytes ItaniumBundle(std::uint8_t target_low) {
  Bytes bundle(32, 0);
  bundle[0] = 0x10;
  bundle[12] = target_low;
  bundle[13] = 0x34;
  bundle[14] = 0x12;
  bundle[15] = 0x50;
  return bundle;
}

// Each program through a filter record that passes its registers, on the
// blocks of the filter tests below.
TEST(Unpack29Decoder, EachStandardProgramThroughAFilterRecord) {
  const StandardProgramCase cases[] = {
      {"E8E9", &kE8E9Program, StandardFilter::kE8E9, 0, 0, 0, {0xE9, 0x00, 0x10, 0x00, 0x00},
       {0xE9, 0xFF, 0x0F, 0x00, 0x00}},
      {"Itanium", &kItaniumProgram, StandardFilter::kItanium, 0, 0, 32, ItaniumBundle(0x57),
       ItaniumBundle(0x37)},
      {"Delta", &kDeltaProgram, StandardFilter::kDelta, 2, 0, 0, {1, 2, 3, 4, 5, 6},
       {0xFF, 0xFC, 0xFD, 0xF7, 0xFA, 0xF1}},
      {"Rgb", &kRgbProgram, StandardFilter::kRgb, 9, 0, 0,
       {0xF6, 0xFB, 0x00, 0x01, 0xF6, 0xEC, 0x12, 0x02, 0, 0, 0, 0},
       {20, 10, 10, 45, 30, 30, 27, 12, 12, 42, 28, 28}},
      {"Audio", &kAudioProgram, StandardFilter::kAudio, 2, 0, 0, {1, 2, 0xFF, 3},
       {0xFF, 0x01, 0xFD, 0xFE}},
  };
  for (const StandardProgramCase& c : cases) {
    ASSERT_EQ(IdentifyFilterProgram(c.program->data(), c.program->size()), c.kind) << c.name;
    BitWriter record;
    record.Number(1);
    record.Number(0);
    record.Number(static_cast<std::uint32_t>(c.block.size()));
    record.Put(0b0000011, 7);  // registers 0 and 1 follow
    record.Number(c.r0);
    record.Number(c.r1);
    record.Number(static_cast<std::uint32_t>(c.program->size()));
    record.PutBytes(*c.program);
    LzWriter w;
    w.Tables();
    for (std::size_t i = 0; i < c.skip; ++i) w.Literal(0);
    w.Filter(kNewProgramWithLength | 0x10, record.bytes());
    for (std::uint8_t b : c.block) w.Literal(b);
    w.EndOfFile(false);
    Bytes expected(c.skip, 0);
    expected.insert(expected.end(), c.filtered.begin(), c.filtered.end());
    auto decoder = NewDecoder();
    Bytes out;
    ASSERT_EQ(Unpack(*decoder, w.data(), expected.size(), out), DecodeStatus::kOk) << c.name;
    EXPECT_EQ(out, expected) << c.name;
  }
}

TEST(Unpack29Decoder, FiltersOnTheSameBlockWorkOnTheLastResult) {
  LzWriter w;
  BitWriter again;
  again.Number(0);  // the same start; the program's last length
  w.Tables().Filter(kNewProgramWithLength, E8Record(0, 8)).Filter(0x00, again.bytes());
  for (std::uint8_t b : {0xE8, 0x10, 0x00, 0x00, 0x00, 0x90, 0x90, 0x90}) w.Literal(b);
  w.EndOfFile(false);
  auto decoder = NewDecoder();
  Bytes out;
  ASSERT_EQ(Unpack(*decoder, w.data(), 8, out), DecodeStatus::kOk);
  EXPECT_EQ(out, (Bytes{0xE8, 0x0E, 0x00, 0x00, 0x00, 0x90, 0x90, 0x90}));  // converted twice
}

struct DamagedCase {
  const char* name;
  std::function<Bytes()> stream;
  std::uint64_t size;
  DecodeStatus status;
  bool fine_without_size = false;  // the damage is only a size the data does not reach
};

Bytes Truncated() {
  LzWriter w;
  w.Tables().Literals("some text that is cut").EndOfFile(false);
  Bytes data = w.data();
  data.resize(data.size() - 12);
  return data;
}

Bytes OversubscribedPreCode() {
  BitWriter bits;
  bits.Put(0, 2);
  for (int i = 0; i < 20; ++i) bits.Put(1, 4);
  bits.Put(0, 32);
  return bits.bytes();
}

Bytes OversubscribedMainCode() {
  BitWriter bits;
  bits.Put(0, 2);
  for (int i = 0; i < 20; ++i) bits.Put(5, 4);
  for (int i = 0; i < 404; ++i) bits.Put(1, 5);  // 404 codes of one bit
  bits.Put(0, 32);
  return bits.bytes();
}

Bytes RepeatBeforeAnyLength() {
  BitWriter bits;
  bits.Put(0, 2);
  for (int i = 0; i < 20; ++i) bits.Put(5, 4);
  bits.Put(16, 5);
  bits.Put(0, 3);
  bits.Put(0, 32);
  return bits.bytes();
}

Bytes DistanceBeyondOutput() {
  LzWriter w;
  w.Tables().Literals("ab");
  w.expected().resize(100);  // lets the writer copy; the decoder has only 2 bytes
  w.Match(3, 10).EndOfFile(false);
  return w.data();
}

Bytes EndMarkBeforeSize() {
  LzWriter w;
  w.Tables().Literals("short").EndOfFile(false);
  return w.data();
}

Bytes FilterBlockTooLong() {
  LzWriter w;
  w.Tables().Filter(kNewProgramWithLength, E8Record(0, 0x40001)).Literals("x").EndOfFile(false);
  return w.data();
}

Bytes FilterBlockBeyondTheEntry() {
  LzWriter w;
  w.Tables().Literals("abc").Filter(kNewProgramWithLength, E8Record(0, 100)).Literals("def");
  w.EndOfFile(false);
  return w.data();
}

Bytes OverlappingFilters() {
  LzWriter w;
  w.Tables().Filter(kNewProgramWithLength, E8Record(0, 16));
  BitWriter second;
  second.Number(4);   // inside the first block
  second.Number(16);  // and not the same block
  w.Filter(0x20, second.bytes());
  for (int i = 0; i < 32; ++i) w.Literal(0x90);
  w.EndOfFile(false);
  return w.data();
}

Bytes UnknownProgram() {
  Bytes program = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (std::size_t i = 1; i < program.size(); ++i) program[0] ^= program[i];
  LzWriter w;
  w.Tables().Filter(kNewProgramWithLength, E8Record(0, 8, program));
  for (int i = 0; i < 8; ++i) w.Literal(0);
  w.EndOfFile(false);
  return w.data();
}

Bytes ProgramWithWrongCheckByte() {
  Bytes program = kE8Program;
  program[0] ^= 1;
  LzWriter w;
  w.Tables().Filter(kNewProgramWithLength, E8Record(0, 8, program));
  for (int i = 0; i < 8; ++i) w.Literal(0);
  return w.data();
}

Bytes UnknownProgramNumber() {
  BitWriter record;
  record.Number(5);  // only program 1 could be new
  record.Number(0);
  record.Number(8);
  LzWriter w;
  w.Tables().Filter(kNewProgramWithLength, record.bytes());
  return w.data();
}

Bytes PpmBlockWithoutModel() {
  // A PPM block that continues a model (no restart flag) when none exists.
  return {0x80, 0, 0, 0, 0, 0, 0, 0};
}

Bytes PpmOrderOne() {
  return {0x80 | 0x20, 0x00, 0, 0, 0, 0, 0, 0};  // restart, order 1
}

const DamagedCase kDamagedCases[] = {
    {"Truncated", Truncated, 21, DecodeStatus::kBadData},
    {"OversubscribedPreCode", OversubscribedPreCode, 10, DecodeStatus::kBadData},
    {"OversubscribedMainCode", OversubscribedMainCode, 10, DecodeStatus::kBadData},
    {"RepeatBeforeAnyLength", RepeatBeforeAnyLength, 10, DecodeStatus::kBadData},
    {"DistanceBeyondOutput", DistanceBeyondOutput, 5, DecodeStatus::kBadData},
    {"EndMarkBeforeSize", EndMarkBeforeSize, 50, DecodeStatus::kBadData, true},
    {"FilterBlockTooLong", FilterBlockTooLong, 1, DecodeStatus::kBadData},
    {"FilterBlockBeyondTheEntry", FilterBlockBeyondTheEntry, 6, DecodeStatus::kBadData},
    {"OverlappingFilters", OverlappingFilters, 32, DecodeStatus::kBadData},
    {"UnknownProgram", UnknownProgram, 8, DecodeStatus::kUnsupported},
    {"ProgramWithWrongCheckByte", ProgramWithWrongCheckByte, 8, DecodeStatus::kBadData},
    {"UnknownProgramNumber", UnknownProgramNumber, 8, DecodeStatus::kBadData},
    {"PpmBlockWithoutModel", PpmBlockWithoutModel, 8, DecodeStatus::kBadData},
    {"PpmOrderOne", PpmOrderOne, 8, DecodeStatus::kBadData},
    {"Empty", [] { return Bytes{}; }, 8, DecodeStatus::kBadData},
};

class Unpack29Damaged : public testing::TestWithParam<DamagedCase> {};

TEST_P(Unpack29Damaged, FailsCleanly) {
  const DamagedCase& c = GetParam();
  auto decoder = NewDecoder();
  Bytes out;
  EXPECT_EQ(Unpack(*decoder, c.stream(), c.size, out), c.status);
  EXPECT_LE(out.size(), c.size);
  // Unknown size: the same verdict, never a hang.
  auto again = NewDecoder();
  DecodeStatus unknown = Unpack(*again, c.stream(), kUnknownSize, out);
  if (c.fine_without_size) EXPECT_EQ(unknown, DecodeStatus::kOk);
  else EXPECT_NE(unknown, DecodeStatus::kOk) << "size unknown";
}

INSTANTIATE_TEST_SUITE_P(Streams, Unpack29Damaged, testing::ValuesIn(kDamagedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The filters on their own.

TEST(Unpack29Filters, E8AndE9) {
  struct Case {
    const char* name;
    Bytes in;
    std::uint32_t position;
    bool e9;
    Bytes out;
  };
  const Case cases[] = {
      {"PositiveWithinImage", {0xE8, 0x00, 0x10, 0x00, 0x00}, 0, false,
       {0xE8, 0xFF, 0x0F, 0x00, 0x00}},
      {"FilePositionCounts", {0xE8, 0x00, 0x10, 0x00, 0x00}, 0x100, false,
       {0xE8, 0xFF, 0x0E, 0x00, 0x00}},
      {"NegativeBeforeThePosition", {0x00, 0xE8, 0xFE, 0xFF, 0xFF, 0xFF}, 0, false,
       {0x00, 0xE8, 0xFE, 0xFF, 0xFF, 0x00}},
      {"NegativeBeyondThePositionStays", {0x00, 0xE8, 0xF0, 0xFF, 0xFF, 0xFF}, 0, false,
       {0x00, 0xE8, 0xF0, 0xFF, 0xFF, 0xFF}},
      {"BeyondTheImageStays", {0xE8, 0x00, 0x00, 0x00, 0x01}, 0, false,
       {0xE8, 0x00, 0x00, 0x00, 0x01}},
      {"E9LeftAloneByE8", {0xE9, 0x00, 0x10, 0x00, 0x00}, 0, false,
       {0xE9, 0x00, 0x10, 0x00, 0x00}},
      {"E9ConvertedByE8E9", {0xE9, 0x00, 0x10, 0x00, 0x00}, 0, true,
       {0xE9, 0xFF, 0x0F, 0x00, 0x00}},
      // The E8 inside the first operand (beyond the image, so kept) is not
      // an opcode.
      {"OperandIsSkipped", {0xE8, 0xE8, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, 0, false,
       {0xE8, 0xE8, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
      {"TooShortForAnOperand", {0x00, 0xE8, 0x00, 0x10, 0x00}, 0, false,
       {0x00, 0xE8, 0x00, 0x10, 0x00}},
  };
  for (const Case& c : cases) {
    Bytes data = c.in;
    UndoE8(data.data(), data.size(), c.position, c.e9, E8Positions::kWhole32);
    EXPECT_EQ(data, c.out) << c.name;
  }
}

TEST(Unpack29Filters, DeltaOverTwoChannels) {
  const Bytes in = {1, 2, 3, 4, 5, 6};
  Bytes out(in.size());
  ASSERT_TRUE(UndoDelta(in.data(), 6, 2, out.data()));
  // Channel 0 (even bytes) from 1, 2, 3; channel 1 from 4, 5, 6: each byte
  // is the previous one minus the stored value.
  EXPECT_EQ(out, (Bytes{0xFF, 0xFC, 0xFD, 0xF7, 0xFA, 0xF1}));
  EXPECT_FALSE(UndoDelta(in.data(), 6, 0, out.data()));
  EXPECT_FALSE(StandardFilterFits(StandardFilter::kDelta, 6, 0, 0));
  EXPECT_TRUE(StandardFilterFits(StandardFilter::kDelta, kFilterWorkSize / 2, 1, 0));
  EXPECT_FALSE(StandardFilterFits(StandardFilter::kDelta, kFilterWorkSize / 2 + 1, 1, 0));
}

TEST(Unpack29Filters, RgbPredictsFromTheRowAboveThenAddsGreen) {
  // Four pixels, rows of two (stored width 6 + 3). Channel 0 takes the left
  // prediction at the second row, channel 1 the upper one.
  const Bytes in = {0xF6, 0xFB, 0x00, 0x01, 0xF6, 0xEC, 0x12, 0x02, 0, 0, 0, 0};
  Bytes out(in.size());
  ASSERT_TRUE(UndoRgb(in.data(), out.data(), 12, 9, 0));
  EXPECT_EQ(out, (Bytes{20, 10, 10, 45, 30, 30, 27, 12, 12, 42, 28, 28}));
  EXPECT_FALSE(UndoRgb(in.data(), out.data(), 12, 2, 0));
  EXPECT_FALSE(UndoRgb(in.data(), out.data(), 12, 9, 3));
  EXPECT_FALSE(UndoRgb(in.data(), out.data(), 12, 13, 0));
  EXPECT_TRUE(StandardFilterFits(StandardFilter::kRgb, 12, 9, 0));
  for (std::uint32_t r0 : {2u, 13u}) EXPECT_FALSE(StandardFilterFits(StandardFilter::kRgb, 12, r0, 0));
  EXPECT_FALSE(StandardFilterFits(StandardFilter::kRgb, 12, 9, 3));
  EXPECT_FALSE(StandardFilterFits(StandardFilter::kRgb, kFilterWorkSize / 2 + 3, 9, 0));
}

TEST(Unpack29Filters, AudioStartsAsPlainDeltasPerChannel) {
  // With the weights still zero the prediction is the last byte.
  const Bytes in = {1, 2, 0xFF, 3};
  Bytes out(in.size());
  ASSERT_TRUE(UndoAudio(in.data(), out.data(), 4, 2));
  EXPECT_EQ(out, (Bytes{0xFF, 0x01, 0xFD, 0xFE}));
  EXPECT_FALSE(UndoAudio(in.data(), out.data(), 4, 0));
  EXPECT_FALSE(StandardFilterFits(StandardFilter::kAudio, 4, 0, 0));
}

TEST(Unpack29Filters, ItaniumBranchTargets) {
  Bytes data(32, 0);
  data[0] = 0x10;   // template 0x10: slot 2 may branch
  data[12] = 0x57;  // target 0x12345 in bits 100-119, low nibble kept
  data[13] = 0x34;
  data[14] = 0x12;
  data[15] = 0x50;  // opcode 5 in bits 124-127
  Bytes other = data;
  other[0] = 0x14;  // template 0x14: no branch slots
  UndoItanium(data.data(), 32, 0x20);  // bundle number 2
  EXPECT_EQ(data[12], 0x37);
  EXPECT_EQ(data[13], 0x34);
  EXPECT_EQ(data[14], 0x12);
  EXPECT_EQ(data[15], 0x50);
  Bytes unchanged = other;
  UndoItanium(other.data(), 32, 0x20);
  EXPECT_EQ(other, unchanged);
}

TEST(Unpack29Filters, StandardProgramsAreKnownByFingerprint) {
  EXPECT_EQ(IdentifyFilterProgram(kE8Program.data(), kE8Program.size()), StandardFilter::kE8);
  Bytes changed = kE8Program;
  changed[10] ^= 0x40;
  EXPECT_EQ(IdentifyFilterProgram(changed.data(), changed.size()), StandardFilter::kUnknown);
  EXPECT_EQ(IdentifyFilterProgram(kE8Program.data(), kE8Program.size() - 1),
            StandardFilter::kUnknown);
}

}  // namespace
}  // namespace installer::rar
