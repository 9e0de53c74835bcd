#include "tools/make_midi/smf_writer.h"

#include <algorithm>
#include <stdexcept>

namespace installer::smf {

namespace {

void AppendBigEndian(Bytes& out, std::uint32_t value, int size) {
  for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

Bytes Meta(std::uint8_t type, const Bytes& data) {
  Bytes out{0xFF, type};
  const Bytes length = VariableLength(static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), length.begin(), length.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

void CheckChannel(std::uint8_t channel) {
  if (channel > 15) throw std::invalid_argument("MIDI channel out of range");
}

}  // namespace

Bytes VariableLength(std::uint32_t value) {
  if (value > 0x0FFFFFFF) throw std::invalid_argument("variable-length value out of range");
  Bytes out{static_cast<std::uint8_t>(value & 0x7F)};
  while ((value >>= 7) != 0) {
    out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
  }
  return out;
}

void Track::Add(std::uint32_t tick, Rank rank, Bytes bytes) {
  events_.push_back({tick, rank, static_cast<std::uint32_t>(events_.size()), std::move(bytes)});
}

void Track::Name(std::uint32_t tick, std::string_view name) {
  Add(tick, Rank::kOther, Meta(0x03, Bytes(name.begin(), name.end())));
}

void Track::Tempo(std::uint32_t tick, std::uint32_t microseconds_per_quarter) {
  if (microseconds_per_quarter == 0 || microseconds_per_quarter > 0xFFFFFF) {
    throw std::invalid_argument("tempo out of range");
  }
  Bytes data;
  AppendBigEndian(data, microseconds_per_quarter, 3);
  Add(tick, Rank::kOther, Meta(0x51, data));
}

void Track::TimeSignature(std::uint32_t tick, std::uint8_t numerator,
                          std::uint8_t denominator_power) {
  // 24 MIDI clocks per metronome click, 8 thirty-second notes per quarter.
  Add(tick, Rank::kOther, Meta(0x58, {numerator, denominator_power, 24, 8}));
}

void Track::Program(std::uint32_t tick, std::uint8_t channel, std::uint8_t program) {
  CheckChannel(channel);
  Add(tick, Rank::kOther,
      {static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(program & 0x7F)});
}

void Track::Control(std::uint32_t tick, std::uint8_t channel, std::uint8_t controller,
                    std::uint8_t value) {
  CheckChannel(channel);
  Add(tick, Rank::kOther,
      {static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(controller & 0x7F),
       static_cast<std::uint8_t>(value & 0x7F)});
}

void Track::Note(std::uint32_t tick, std::uint32_t length, std::uint8_t channel,
                 std::uint8_t key, std::uint8_t velocity) {
  CheckChannel(channel);
  if (length == 0 || velocity == 0) throw std::invalid_argument("empty note");
  const auto status_on = static_cast<std::uint8_t>(0x90 | channel);
  const auto status_off = static_cast<std::uint8_t>(0x80 | channel);
  const auto k = static_cast<std::uint8_t>(key & 0x7F);
  Add(tick, Rank::kNoteOn, {status_on, k, static_cast<std::uint8_t>(velocity & 0x7F)});
  Add(tick + length, Rank::kNoteOff, {status_off, k, 64});
}

void Track::Raw(std::uint32_t tick, Bytes event) { Add(tick, Rank::kOther, std::move(event)); }

std::uint32_t Track::EndTick() const {
  std::uint32_t end = 0;
  for (const Event& e : events_) end = std::max(end, e.tick);
  return end;
}

Bytes Track::Chunk(std::uint32_t end_tick, bool with_end_of_track) const {
  std::vector<const Event*> order;
  order.reserve(events_.size());
  for (const Event& e : events_) order.push_back(&e);
  std::sort(order.begin(), order.end(), [](const Event* a, const Event* b) {
    if (a->tick != b->tick) return a->tick < b->tick;
    if (a->rank != b->rank) return a->rank < b->rank;
    return a->sequence < b->sequence;
  });

  Bytes body;
  std::uint32_t now = 0;
  for (const Event* e : order) {
    const Bytes delta = VariableLength(e->tick - now);
    body.insert(body.end(), delta.begin(), delta.end());
    body.insert(body.end(), e->bytes.begin(), e->bytes.end());
    now = e->tick;
  }
  if (with_end_of_track) {
    const Bytes delta = VariableLength(std::max(now, end_tick) - now);
    body.insert(body.end(), delta.begin(), delta.end());
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
  }

  Bytes chunk{'M', 'T', 'r', 'k'};
  AppendBigEndian(chunk, static_cast<std::uint32_t>(body.size()), 4);
  chunk.insert(chunk.end(), body.begin(), body.end());
  return chunk;
}

Bytes HeaderChunk(std::uint16_t format, std::uint16_t track_count, std::uint16_t division) {
  Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
  AppendBigEndian(out, format, 2);
  AppendBigEndian(out, track_count, 2);
  AppendBigEndian(out, division, 2);
  return out;
}

Bytes File(std::uint16_t format, std::uint16_t division, const std::vector<Track>& tracks,
           std::uint32_t end_tick) {
  if (tracks.empty() || tracks.size() > 0xFFFF) throw std::invalid_argument("track count");
  if (format == 0 && tracks.size() != 1) throw std::invalid_argument("format 0 has one track");
  std::uint32_t end = end_tick;
  for (const Track& t : tracks) end = std::max(end, t.EndTick());
  Bytes out = HeaderChunk(format, static_cast<std::uint16_t>(tracks.size()), division);
  for (const Track& t : tracks) {
    const Bytes chunk = t.Chunk(end);
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

}  // namespace installer::smf
