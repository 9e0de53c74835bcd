// The demo release's tune: a short piece in C major for flute, harp, strings
// and bass, about half a minute long.
#pragma once

#include "tools/make_midi/smf_writer.h"

namespace installer::smf {

inline constexpr std::uint16_t kDemoDivision = 480;            // ticks per quarter note
inline constexpr std::uint32_t kDemoTempo = 600000;            // 100 beats per minute
inline constexpr std::uint32_t kDemoBars = 12;                 // 4/4

// A format-1 Standard MIDI File: a conductor track and four instrument tracks.
Bytes ComposeDemoTune();

}  // namespace installer::smf
