#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <set>

#include "audio/tune.h"
#include "tests/audio/test_files.h"
#include "tools/make_midi/smf_writer.h"

namespace installer::audio {
namespace {

using test::TempDir;

int RunMakeMidi(const std::string& arguments) {
  const std::string command = std::string("'") + MAKE_MIDI_PATH + "' " + arguments + " 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::uint32_t BigEndian(const smf::Bytes& b, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int i = 0; i < size; ++i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
  return v;
}

// What a full reading of every event of a file finds.
struct Reading {
  std::uint32_t format = 0, tracks = 0, division = 0;
  std::map<std::uint32_t, std::uint32_t> tempo;  // tick -> microseconds a quarter
  std::uint32_t end_tick = 0;                     // latest end-of-track
  std::set<int> channels_with_program;
  int notes = 0;
  bool notes_balanced = true;      // every note-on has its note-off
  bool every_track_ends = true;    // end-of-track is the last event of each track
  bool parsed = true;

  double Seconds() const {
    double seconds = 0;
    std::uint32_t tick = 0, us = 500000;
    for (const auto& [at, value] : tempo) {
      if (at >= end_tick) break;
      seconds += double(at - tick) * us / 1e6 / division;
      tick = at;
      us = value;
    }
    return seconds + double(end_tick - tick) * us / 1e6 / division;
  }
};

Reading ReadEvents(const smf::Bytes& file) {
  Reading r;
  r.format = BigEndian(file, 8, 2);
  r.tracks = BigEndian(file, 10, 2);
  r.division = BigEndian(file, 12, 2);
  std::size_t at = 14;
  for (std::uint32_t t = 0; t < r.tracks; ++t) {
    if (BigEndian(file, at, 4) != 0x4D54726B) return r.parsed = false, r;  // "MTrk"
    const std::size_t end = at + 8 + BigEndian(file, at + 4, 4);
    at += 8;
    std::uint32_t tick = 0;
    std::uint8_t status = 0;
    bool ended = false;
    std::map<int, int> sounding;  // channel * 128 + key -> count
    auto length = [&] {
      std::uint32_t v = 0;
      std::uint8_t b;
      do {
        b = file.at(at++);
        v = (v << 7) | (b & 0x7F);
      } while (b & 0x80);
      return v;
    };
    while (at < end) {
      if (ended) r.every_track_ends = false;
      tick += length();
      if (file.at(at) & 0x80) status = file.at(at++);
      if (status == 0xFF) {
        const std::uint8_t type = file.at(at++);
        const std::uint32_t n = length();
        if (type == 0x51) r.tempo[tick] = BigEndian(file, at, 3);
        if (type == 0x2F) ended = true, r.end_tick = std::max(r.end_tick, tick);
        at += n;
        status = 0;
      } else if (status == 0xF0 || status == 0xF7) {
        at += length();
        status = 0;
      } else {
        const int kind = status >> 4, channel = status & 15;
        const std::uint8_t a = file.at(at++);
        const std::uint8_t b = (kind == 0xC || kind == 0xD) ? 0 : file.at(at++);
        if (kind == 0xC) r.channels_with_program.insert(channel);
        if (kind == 0x9 && b > 0) ++sounding[channel * 128 + a], ++r.notes;
        if (kind == 0x8 || (kind == 0x9 && b == 0)) --sounding[channel * 128 + a];
      }
    }
    if (at != end || !ended) r.every_track_ends = false;
    for (const auto& [key, count] : sounding) r.notes_balanced &= count == 0;
  }
  return r;
}

TEST(MakeMidi, WritesAPlayableTuneOfAboutHalfAMinute) {
  TempDir dir;
  ASSERT_EQ(RunMakeMidi("'" + (dir / "install.mid") + "'"), 0);

  Tune tune;
  tune.Open(dir / "install.mid");
  EXPECT_TRUE(tune.IsOpen());

  const Reading r = ReadEvents(test::ReadFile(dir / "install.mid"));
  ASSERT_TRUE(r.parsed);
  EXPECT_EQ(r.format, 1u);
  EXPECT_GE(r.tracks, 3u);
  EXPECT_FALSE(r.tempo.empty());
  EXPECT_TRUE(r.every_track_ends);
  EXPECT_TRUE(r.notes_balanced);
  EXPECT_GE(r.channels_with_program.size(), 3u);
  EXPECT_GT(r.notes, 50);
  EXPECT_GE(r.Seconds(), 20.0);
  EXPECT_LE(r.Seconds(), 40.0);
}

TEST(MakeMidi, FailsWithoutAWritableOutput) {
  TempDir dir;
  EXPECT_NE(RunMakeMidi(""), 0);
  EXPECT_NE(RunMakeMidi("'" + (dir / "nowhere/install.mid") + "'"), 0);
  EXPECT_NE(RunMakeMidi("a.mid b.mid"), 0);
}

TEST(SmfWriter, VariableLengthQuantities) {
  const std::pair<std::uint32_t, smf::Bytes> cases[] = {
      {0x00, {0x00}},
      {0x7F, {0x7F}},
      {0x80, {0x81, 0x00}},
      {0x2000, {0xC0, 0x00}},
      {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
      {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& [value, bytes] : cases) EXPECT_EQ(smf::VariableLength(value), bytes) << value;
}

TEST(SmfWriter, OrdersEventsAndEndsTracksTogether) {
  smf::Track a;
  a.Note(0, 480, 0, 60, 100);
  a.Note(480, 480, 0, 60, 90);  // same key again: the note-off must come first
  smf::Track b;
  b.Program(0, 1, 40);
  const Reading r = ReadEvents(smf::File(1, 480, {a, b}, 1200));
  ASSERT_TRUE(r.parsed);
  EXPECT_TRUE(r.every_track_ends);
  EXPECT_TRUE(r.notes_balanced);
  EXPECT_EQ(r.end_tick, 1200u);

  // delta 0 on; delta 480 (83 60) off, then delta 0 on; delta 480 off; end.
  const smf::Bytes expected{'M', 'T', 'r', 'k', 0, 0, 0, 22,  //
                            0x00, 0x90, 60, 100,              //
                            0x83, 0x60, 0x80, 60, 64,         //
                            0x00, 0x90, 60, 90,               //
                            0x83, 0x60, 0x80, 60, 64,         //
                            0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(a.Chunk(), expected);
}

}  // namespace
}  // namespace installer::audio
