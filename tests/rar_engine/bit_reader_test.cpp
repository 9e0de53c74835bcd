#include "rar/bit_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rar/huffman.h"
#include "tests/rar_engine/decoder_test_support.h"

namespace installer::rar {
namespace {

using ChunkedInput = test::MemoryInput;

std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 37 + (i >> 8));
  return data;
}

// The `width` bits of `data` from bit `position` on, the first one highest.
std::uint32_t BitsAt(const std::vector<std::uint8_t>& data, std::uint64_t position, unsigned width) {
  std::uint32_t value = 0;
  for (std::uint64_t bit = position; bit < position + width; ++bit)
    value = value << 1 | ((data[bit / 8] >> (7 - bit % 8)) & 1);
  return value;
}

// Reads the data back bit by bit in fields of varying width, whatever the
// pieces it arrives in and the buffer's size.
TEST(BitReader, FieldsOfEveryWidthAcrossPiecesAndBuffers) {
  const auto data = Pattern(3000);
  for (std::size_t piece : {1u, 3u, 7u, 64u, 5000u}) {
    for (std::size_t buffer : {64u, 100u, 65536u}) {
      ChunkedInput input(data, piece);
      BitReader bits(input, buffer);
      std::uint64_t position = 0;
      unsigned width = 0;
      while (position + 32 <= data.size() * 8) {
        width = width % 32 + 1;
        const std::uint32_t expected = BitsAt(data, position, width);
        ASSERT_EQ(bits.Read(width), expected) << "piece " << piece << " buffer " << buffer
                                              << " at bit " << position;
        position += width;
      }
      EXPECT_EQ(bits.Position(), position);
      EXPECT_FALSE(bits.Overrun());
    }
  }
}

// A fill tops the cursor up whatever it holds: filled again before any bit
// is taken (the first fill of all, or the one after a buffer's last bytes
// came one by one), the stream goes on unchanged.
TEST(BitCursor, FillingAgainBeforeTakingKeepsTheStream) {
  const auto data = Pattern(3000);
  for (std::size_t piece : {1u, 7u, 5000u}) {
    for (std::size_t buffer : {64u, 65536u}) {
      ChunkedInput input(data, piece);
      BitReader reader(input, buffer);
      BitCursor bits(reader);
      std::uint64_t position = 0;
      unsigned width = 0;
      while (position + 32 <= data.size() * 8) {
        width = width % 32 + 1;
        bits.Fill();
        bits.Fill();
        ASSERT_GE(bits.Held(), BitCursor::kFilled);
        const std::uint32_t expected = BitsAt(data, position, width);
        ASSERT_EQ(bits.ReadFilled(width), expected) << "piece " << piece << " buffer " << buffer
                                                    << " at bit " << position;
        position += width;
      }
    }
  }
}

TEST(BitReader, PastTheEndReadsZerosAndCountsAsOverrun) {
  ChunkedInput input({0xff, 0x80}, 1);
  BitReader bits(input);
  EXPECT_EQ(bits.Read(9), 0x1ffu);
  EXPECT_FALSE(bits.AtEnd());
  bits.Skip(7);
  EXPECT_TRUE(bits.AtEnd());
  EXPECT_FALSE(bits.Overrun());
  EXPECT_EQ(bits.Read(32), 0u);
  EXPECT_TRUE(bits.Overrun());
  EXPECT_FALSE(bits.Failed());
}

TEST(BitReader, AlignsToTheNextByte) {
  ChunkedInput input({0xa0, 0x5c}, 2);
  BitReader bits(input);
  bits.Skip(3);
  bits.AlignToByte();
  EXPECT_EQ(bits.Read(8), 0x5cu);
  bits.AlignToByte();
  EXPECT_EQ(bits.Position(), 16u);
}

TEST(BitReader, AFailedInputIsReported) {
  ChunkedInput input({1, 2, 3}, 3, /*fail_at_end=*/true);
  BitReader bits(input);
  EXPECT_EQ(bits.Read(24), 0x010203u);
  bits.Read(8);
  EXPECT_TRUE(bits.Failed());
}

// Writes codes as canonical Huffman assigns them, most significant bit first.
std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& lengths,
                                 const std::vector<int>& symbols) {
  std::vector<std::uint32_t> codes(lengths.size());
  std::uint32_t code = 0;
  for (unsigned n = 1; n <= 15; ++n) {
    for (std::size_t s = 0; s < lengths.size(); ++s)
      if (lengths[s] == n) codes[s] = code++;
    code <<= 1;
  }
  std::vector<std::uint8_t> out;
  std::uint64_t bit = 0;
  for (int s : symbols) {
    for (int i = lengths[s] - 1; i >= 0; --i, ++bit) {
      if (bit / 8 == out.size()) out.push_back(0);
      if (codes[s] >> i & 1) out[bit / 8] |= static_cast<std::uint8_t>(0x80 >> bit % 8);
    }
  }
  out.resize(out.size() + 4);
  return out;
}

TEST(HuffmanCode, DecodesShortAndLongCodes) {
  // 300 symbols: lengths from 1 to 15, so some codes need the slow path.
  std::vector<std::uint8_t> lengths(300, 0);
  lengths[7] = 1;
  lengths[100] = 2;
  for (int s = 0; s < 12; ++s) lengths[200 + s] = 6;  // 12 of 64/4 codes of six bits
  lengths[20] = 8;
  for (int s = 0; s < 10; ++s) lengths[230 + s] = 12;
  for (int s = 0; s < 20; ++s) lengths[260 + s] = 15;
  HuffmanCode code;
  ASSERT_TRUE(code.Build(lengths.data(), lengths.size()));
  std::vector<int> symbols{7, 100, 203, 20, 235, 279, 7, 260, 211, 100, 239, 270};
  ChunkedInput input(Encode(lengths, symbols), 5);
  BitReader bits(input);
  for (int s : symbols) EXPECT_EQ(code.Decode(bits), s);
}

// Complete codes of random shape (leaves split at random until there are
// `count`, none longer than 15 bits): every symbol, in a random order, comes
// back. Many symbols with long codes that share a ten-bit prefix fill the
// tables the long codes are looked up in.
TEST(HuffmanCode, EverySymbolOfRandomCompleteCodesComesBack) {
  std::uint32_t seed = 12345;
  auto random = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (std::size_t count : {2u, 20u, 306u, 700u, 1024u}) {
    for (int shape = 0; shape < 4; ++shape) {
      std::vector<std::uint8_t> leaves{0};
      while (leaves.size() < count) {
        // Deep shapes split the longest leaves first, shallow ones at random.
        std::size_t at = random() % leaves.size();
        if (shape % 2 == 1) {
          for (std::size_t i = 0; i < leaves.size(); ++i)
            if (leaves[i] < 15 && (leaves[at] >= 15 || leaves[i] > leaves[at])) at = i;
        }
        if (leaves[at] >= 15) continue;
        ++leaves[at];
        leaves.push_back(leaves[at]);
      }
      std::vector<std::uint8_t> lengths(count);
      for (std::size_t i = 0; i < count; ++i) lengths[(i * 11 + shape) % count] = leaves[i];  // 11: prime to every count
      HuffmanCode code;
      ASSERT_TRUE(code.Build(lengths.data(), lengths.size())) << count << " symbols, shape " << shape;
      std::vector<int> symbols;
      for (std::size_t i = 0; i < 3 * count; ++i) symbols.push_back(static_cast<int>(random() % count));
      ChunkedInput input(Encode(lengths, symbols), 7);
      BitReader bits(input);
      for (std::size_t i = 0; i < symbols.size(); ++i)
        ASSERT_EQ(code.Decode(bits), symbols[i]) << count << " symbols, shape " << shape << ", #" << i;
    }
  }
}

// Symbols followed by a fixed count of bits of their own (up to the most a
// code may carry, short and long codes alike): each comes back with those
// bits' value, taken in the same step, and the stream stays in step.
TEST(HuffmanCode, TakesTheBitsThatFollowASymbolWithItsCode) {
  std::vector<std::uint8_t> lengths(300, 0), trailing(300, 0);
  lengths[7] = 1;
  lengths[100] = 2;
  for (int s = 0; s < 12; ++s) lengths[200 + s] = 6;
  lengths[20] = 8;
  for (int s = 0; s < 10; ++s) lengths[230 + s] = 12;
  for (int s = 0; s < 20; ++s) lengths[260 + s] = 15;
  for (std::size_t s = 0; s < trailing.size(); ++s)
    trailing[s] = static_cast<std::uint8_t>(s * 7 % (HuffmanCode::kMaxTrailing + 1));
  HuffmanCode code;
  ASSERT_TRUE(code.Build(lengths.data(), lengths.size(), trailing.data()));
  std::vector<std::uint32_t> codes(lengths.size());
  std::uint32_t next_code = 0;
  for (unsigned n = 1; n <= 15; ++n) {
    for (std::size_t s = 0; s < lengths.size(); ++s)
      if (lengths[s] == n) codes[s] = next_code++;
    next_code <<= 1;
  }
  std::vector<std::uint8_t> stream;
  std::uint64_t bit = 0;
  auto put = [&](std::uint32_t value, unsigned count) {
    for (int i = static_cast<int>(count) - 1; i >= 0; --i, ++bit) {
      if (bit / 8 == stream.size()) stream.push_back(0);
      if (value >> i & 1) stream[bit / 8] |= static_cast<std::uint8_t>(0x80 >> bit % 8);
    }
  };
  const std::vector<int> symbols{7, 100, 203, 20, 235, 279, 7, 260, 211, 100, 239, 270, 264, 233};
  std::vector<std::uint32_t> values;
  for (int s : symbols) {
    const std::uint32_t value = (0x2f3a5c7du * static_cast<std::uint32_t>(s + 1)) &
                                ((std::uint32_t{1} << trailing[s]) - 1);
    put(codes[s], lengths[s]);
    put(value, trailing[s]);
    values.push_back(value);
  }
  ChunkedInput input(stream, 3);
  BitReader reader(input);
  BitCursor bits(reader);
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    bits.Fill();
    std::uint32_t value = ~0u;
    ASSERT_EQ(code.DecodeWithTrailing(bits, value), symbols[i]) << "#" << i;
    EXPECT_EQ(value, values[i]) << "#" << i;
  }
  EXPECT_EQ(bits.Position(), bit);

  // More trailing bits than a code can carry are refused.
  std::vector<std::uint8_t> too_many(lengths.size(), HuffmanCode::kMaxTrailing + 1);
  EXPECT_FALSE(code.Build(lengths.data(), lengths.size(), too_many.data()));
}

TEST(HuffmanCode, RefusesOversubscribedLengthsAndRejectsUnusedPatterns) {
  std::vector<std::uint8_t> three_of_one_bit{1, 1, 1};
  HuffmanCode code;
  EXPECT_FALSE(code.Build(three_of_one_bit.data(), 3));
  std::vector<std::uint8_t> too_long{16};
  EXPECT_FALSE(code.Build(too_long.data(), 1));

  // Incomplete: one code "0"; a stream of ones matches nothing.
  std::vector<std::uint8_t> one{1};
  ASSERT_TRUE(code.Build(one.data(), 1));
  ChunkedInput input({0x7f, 0xff, 0xff}, 3);
  BitReader bits(input);
  EXPECT_EQ(code.Decode(bits), 0);
  EXPECT_EQ(code.Decode(bits), -1);

  // Nothing built, or no symbol used: nothing decodes.
  std::vector<std::uint8_t> none(10, 0);
  ASSERT_TRUE(code.Build(none.data(), none.size()));
  EXPECT_EQ(code.Decode(bits), -1);
}

}  // namespace
}  // namespace installer::rar
