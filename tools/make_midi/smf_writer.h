// A small writer for Standard MIDI Files: tracks are built from events at
// absolute tick positions and serialised into "MTrk" chunks with delta times.
// Used by make_midi for the demo tune and by tests to make good and broken
// files.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace installer::smf {

using Bytes = std::vector<std::uint8_t>;

class Track {
 public:
  // Meta events.
  void Name(std::uint32_t tick, std::string_view name);
  void Tempo(std::uint32_t tick, std::uint32_t microseconds_per_quarter);
  void TimeSignature(std::uint32_t tick, std::uint8_t numerator, std::uint8_t denominator_power);

  // Channel events; channel is 0..15 (9 is the General MIDI percussion channel).
  void Program(std::uint32_t tick, std::uint8_t channel, std::uint8_t program);
  void Control(std::uint32_t tick, std::uint8_t channel, std::uint8_t controller, std::uint8_t value);
  // A note of `length` ticks: a note-on at `tick`, a note-off at tick + length.
  void Note(std::uint32_t tick, std::uint32_t length, std::uint8_t channel, std::uint8_t key,
            std::uint8_t velocity);

  // Any event bytes, written as given after the delta time.
  void Raw(std::uint32_t tick, Bytes event);

  // The last tick at which an event stands (0 for an empty track).
  std::uint32_t EndTick() const;

  // The "MTrk" chunk. The end-of-track meta event is written at
  // max(EndTick(), end_tick) unless `with_end_of_track` is false.
  Bytes Chunk(std::uint32_t end_tick = 0, bool with_end_of_track = true) const;

 private:
  // Events at the same tick keep this order: note-offs, then settings and
  // meta events, then note-ons, each kind in the order it was added.
  enum class Rank : std::uint8_t { kNoteOff = 0, kOther = 1, kNoteOn = 2 };
  struct Event {
    std::uint32_t tick;
    Rank rank;
    std::uint32_t sequence;
    Bytes bytes;
  };
  void Add(std::uint32_t tick, Rank rank, Bytes bytes);

  std::vector<Event> events_;
};

// The "MThd" header chunk.
Bytes HeaderChunk(std::uint16_t format, std::uint16_t track_count, std::uint16_t division);

// A whole file: header and one chunk for each track, all of whose
// end-of-track events stand together at the end of the longest track, or at
// end_tick if that is later.
Bytes File(std::uint16_t format, std::uint16_t division, const std::vector<Track>& tracks,
           std::uint32_t end_tick = 0);

// A variable-length quantity as written in delta times and meta lengths.
Bytes VariableLength(std::uint32_t value);

}  // namespace installer::smf
