// The window every LZ decoder writes into: its match copy against the plain
// byte-by-byte definition, and its flush with filters held back, chained,
// applied and cut at the entry's end.
#include "rar/lz_output_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/rar_engine/decoder_test_support.h"

namespace installer::rar {
namespace {

using test::Bytes;
using test::MemorySink;

// Random matches of every kind (short and long distances, overlapping runs,
// lengths from 1 to the largest step, copies that wrap round the ring)
// against a plain byte-by-byte copy into an unbounded history; the output
// handed on must be the same bytes. With `kSpare`, the copy that may run on
// past a match, which refuses the distances that would reach the bytes it
// overwrites.
template <bool kSpare>
void CheckCopiesAsByteByByte() {
  auto window = LzOutputWindow::Make(1 << 16);
  ASSERT_NE(window, nullptr);
  const std::size_t size = window->Size();
  std::uint32_t seed = 99;
  auto random = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  Bytes expected;
  MemorySink sink;
  for (int step = 0; step < 20000; ++step) {
    if (window->ShouldFlush()) {
      ASSERT_TRUE(window->Flush(sink));
    }
    const std::uint32_t kind = random() % 8;
    if (expected.empty() || kind == 0) {
      const auto byte = static_cast<std::uint8_t>(random());
      window->Put(byte);
      expected.push_back(byte);
      continue;
    }
    std::uint64_t distance;
    switch (kind) {
      case 1: distance = 1 + random() % 7; break;             // a repeated pattern
      case 2: distance = 8 + random() % 16; break;            // just past the pattern copies
      case 3: distance = size - random() % 48; break;         // the oldest bytes
      default: distance = 1 + random() % 5000; break;
    }
    const std::size_t length = random() % 3 == 0 ? 1 + random() % LzOutputWindow::kMaxStep
                                                 : 1 + random() % 40;
    const std::size_t reach = kSpare ? size - LzOutputWindow::kSpareBytes : size;
    const bool reachable = distance <= expected.size() && distance <= reach;
    std::uint64_t position = window->Position();
    ASSERT_EQ(LzOutputWindow::CopyMatch<kSpare>(window->Ring(), window->Mask(), window->Start(), position,
                                                distance, length),
              reachable)
        << "step " << step;
    if (reachable) window->Advance(position);
    if (!reachable) continue;
    for (std::size_t i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
    ASSERT_EQ(window->Position(), expected.size());
    for (std::size_t i = 1; i <= length + 8 && i <= expected.size() && i < size; ++i)
      ASSERT_EQ(window->Back(i), expected[expected.size() - i])
          << "step " << step << " distance " << distance << " length " << length << " back " << i;
  }
  ASSERT_TRUE(window->Flush(sink));
  ASSERT_EQ(sink.data().size(), expected.size());
  EXPECT_TRUE(sink.data() == expected);
}

TEST(LzOutputWindow, MatchesCopyAsByteByByte) { CheckCopiesAsByteByByte<false>(); }
TEST(LzOutputWindow, MatchesRunningOnCopyAsByteByByte) { CheckCopiesAsByteByByte<true>(); }

TEST(LzOutputWindow, RefusesDistancesBeforeTheStartOrBeyondTheRing) {
  auto window = LzOutputWindow::Make(1 << 16);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->Copy(1, 4));  // nothing written yet
  window->Put(7);
  EXPECT_FALSE(window->Copy(0, 4));
  EXPECT_FALSE(window->Copy(2, 4));
  EXPECT_TRUE(window->Copy(1, 4));
  EXPECT_EQ(window->Position(), 5u);
  window->Reset();
  EXPECT_FALSE(window->Copy(1, 1));
}

// Filters: bytes before a range go out at once; the range waits until it is
// whole, then leaves transformed; two filters on the same range run one
// after the other; nothing leaves from the entry's end on.
TEST(LzOutputWindow, HoldsBackFilterRangesUntilWholeAndCutsAtTheEnd) {
  auto window = LzOutputWindow::Make(1 << 16);
  ASSERT_NE(window, nullptr);
  window->SetEntry(0, 14);
  OutputFilter delta{};
  delta.kind = FilterKind::kDelta;
  delta.start = 4;
  delta.length = 4;
  delta.channels = 1;
  ASSERT_TRUE(window->AddFilter(delta));
  ASSERT_TRUE(window->AddFilter(delta));  // the same range again: runs on the result
  OutputFilter overlapping = delta;
  overlapping.start = 6;
  EXPECT_FALSE(window->AddFilter(overlapping));
  OutputFilter beyond = delta;
  beyond.start = 12;
  beyond.length = 8;  // runs past the entry's end
  ASSERT_TRUE(window->AddFilter(beyond));

  MemorySink sink;
  for (std::uint8_t b : {1, 2, 3, 4, 1, 1, 1, 1}) window->Put(b);
  window->Advance(window->Position() - 2);  // the range is not whole yet
  ASSERT_EQ(window->HandOn(sink), DecodeStatus::kOk);
  EXPECT_EQ(sink.data(), (Bytes{1, 2, 3, 4}));
  window->Advance(8);
  for (std::uint8_t b : {9, 9, 9, 9, 1, 1, 1, 1, 1, 1, 1, 1}) window->Put(b);
  ASSERT_EQ(window->HandOn(sink), DecodeStatus::kOk);
  // Delta of 1,1,1,1 is 255,254,253,252; again: 1,3,6,10. The last range's
  // bytes (255, 254 of its delta) stop at the entry's end, 14.
  EXPECT_EQ(sink.data(), (Bytes{1, 2, 3, 4, 1, 3, 6, 10, 9, 9, 9, 9, 255, 254}));
  EXPECT_EQ(window->Flushed(), 20u);
  window->DropPending();
  EXPECT_FALSE(window->FilterPendingBefore(~std::uint64_t{0}));
}

TEST(LzOutputWindow, AFilterInsideBytesHandedOnIsRefused) {
  auto window = LzOutputWindow::Make(1 << 16);
  ASSERT_NE(window, nullptr);
  MemorySink sink;
  for (int i = 0; i < 10; ++i) window->Put(static_cast<std::uint8_t>(i));
  ASSERT_TRUE(window->Flush(sink));
  OutputFilter e8{};
  e8.kind = FilterKind::kE8;
  e8.start = 5;
  e8.length = 10;
  EXPECT_FALSE(window->AddFilter(e8));
  e8.start = 10;
  EXPECT_TRUE(window->AddFilter(e8));
  // A range whose start is dropped with the pending bytes goes with them.
  for (int i = 0; i < 12; ++i) window->Put(0);
  window->DropPending();
  EXPECT_FALSE(window->FilterPendingBefore(~std::uint64_t{0}));
}

}  // namespace
}  // namespace installer::rar
