#include "tools/make_midi/demo_tune.h"

#include <array>

namespace installer::smf {

namespace {

constexpr std::uint32_t kQuarter = kDemoDivision;
constexpr std::uint32_t kEighth = kQuarter / 2;
constexpr std::uint32_t kBar = 4 * kQuarter;

// General MIDI programs (0-based) and channels.
constexpr std::uint8_t kFlute = 73, kHarp = 46, kStrings = 48, kFingerBass = 33;
constexpr std::uint8_t kMelodyChannel = 0, kHarpChannel = 1, kStringsChannel = 2,
                       kBassChannel = 3;

// MIDI controllers.
constexpr std::uint8_t kVolume = 7, kPan = 10, kReverb = 91;

struct Chord {
  std::uint8_t root;                // harp arpeggio root, octave 3
  bool minor;
  std::array<std::uint8_t, 3> pad;  // close voicing for the strings
  std::uint8_t bass;                // bass root
};

constexpr Chord kC{48, false, {60, 64, 67}, 36};
constexpr Chord kAm{57, true, {60, 64, 69}, 33};
constexpr Chord kF{53, false, {60, 65, 69}, 41};
constexpr Chord kG{55, false, {59, 62, 67}, 43};

// One chord a bar: the phrase twice, then a turn that comes home.
constexpr std::array<Chord, kDemoBars> kProgression{kC, kAm, kF, kG, kC, kAm, kF, kG,
                                                    kAm, kF, kG, kC};

struct MelodyNote {
  std::uint8_t key;
  std::uint8_t eighths;  // length in eighth notes
};

// Eight eighths a bar.
constexpr std::array<std::array<MelodyNote, 4>, kDemoBars> kMelody{{
    {{{76, 4}, {74, 2}, {72, 2}, {0, 0}}},  // E D C
    {{{76, 3}, {74, 1}, {72, 2}, {69, 2}}}, // E. D C A
    {{{72, 2}, {74, 2}, {77, 2}, {76, 2}}}, // C D F E
    {{{74, 6}, {67, 2}, {0, 0}, {0, 0}}},   // D - G
    {{{76, 4}, {79, 2}, {76, 2}, {0, 0}}},  // E G E
    {{{81, 3}, {79, 1}, {76, 2}, {72, 2}}}, // A. G E C
    {{{77, 2}, {76, 2}, {74, 2}, {72, 2}}}, // F E D C
    {{{74, 4}, {71, 2}, {74, 2}, {0, 0}}},  // D B D
    {{{72, 2}, {76, 2}, {81, 4}, {0, 0}}},  // C E A
    {{{81, 2}, {79, 2}, {77, 2}, {81, 2}}}, // A G F A
    {{{79, 3}, {77, 1}, {76, 2}, {74, 2}}}, // G. F E D
    {{{72, 8}, {0, 0}, {0, 0}, {0, 0}}},    // C
}};

void Setup(Track& t, std::string_view name, std::uint8_t channel, std::uint8_t program,
           std::uint8_t volume, std::uint8_t pan, std::uint8_t reverb) {
  t.Name(0, name);
  t.Program(0, channel, program);
  t.Control(0, channel, kVolume, volume);
  t.Control(0, channel, kPan, pan);
  t.Control(0, channel, kReverb, reverb);
}

}  // namespace

Bytes ComposeDemoTune() {
  constexpr std::uint32_t kLastBar = (kDemoBars - 1) * kBar;
  // The final chord rings on for one more bar before the tracks end.
  constexpr std::uint32_t kEnd = kDemoBars * kBar + kBar;

  Track conductor;
  conductor.Name(0, "Installer demo tune");
  conductor.TimeSignature(0, 4, 2);
  conductor.Tempo(0, kDemoTempo);
  // Broaden into the last bar.
  conductor.Tempo(kLastBar - kQuarter, kDemoTempo + kDemoTempo / 5);

  Track melody;
  Setup(melody, "Flute", kMelodyChannel, kFlute, 96, 64, 50);
  for (std::uint32_t bar = 0; bar < kDemoBars; ++bar) {
    std::uint32_t tick = bar * kBar;
    for (const MelodyNote& n : kMelody[bar]) {
      if (n.eighths == 0) break;
      std::uint32_t length = n.eighths * kEighth;
      if (bar + 1 == kDemoBars) length += kBar;  // hold the last note
      // A little legato gap, and a lift on the first beat of each bar.
      const std::uint8_t velocity = tick % kBar == 0 ? 92 : 80;
      melody.Note(tick, length - kEighth / 8, kMelodyChannel, n.key, velocity);
      tick += n.eighths * kEighth;
    }
  }

  Track harp;
  Setup(harp, "Harp", kHarpChannel, kHarp, 84, 40, 60);
  Track strings;
  Setup(strings, "Strings", kStringsChannel, kStrings, 70, 88, 70);
  Track bass;
  Setup(bass, "Bass", kBassChannel, kFingerBass, 92, 64, 30);

  for (std::uint32_t bar = 0; bar < kDemoBars; ++bar) {
    const Chord& c = kProgression[bar];
    const std::uint32_t start = bar * kBar;
    const bool last = bar + 1 == kDemoBars;
    const std::uint8_t third = c.minor ? 15 : 16;

    if (!last) {
      const std::array<std::uint8_t, 8> up_and_down{0, 7, 12, third, 19, third, 12, 7};
      for (std::uint32_t i = 0; i < up_and_down.size(); ++i) {
        const std::uint8_t velocity = i % 2 == 0 ? 66 : 56;
        harp.Note(start + i * kEighth, kQuarter, kHarpChannel,
                  static_cast<std::uint8_t>(c.root + up_and_down[i]), velocity);
      }
      bass.Note(start, 2 * kQuarter - kEighth / 4, kBassChannel, c.bass, 88);
      bass.Note(start + 2 * kQuarter, 2 * kQuarter - kEighth / 4, kBassChannel,
                static_cast<std::uint8_t>(c.bass + 7), 76);
    } else {
      // A rolled final chord over a held root.
      const std::array<std::uint8_t, 5> roll{0, 7, 12, third, 19};
      for (std::uint32_t i = 0; i < roll.size(); ++i) {
        harp.Note(start + i * kEighth / 2, 2 * kBar - i * kEighth / 2, kHarpChannel,
                  static_cast<std::uint8_t>(c.root + roll[i]), 64);
      }
      bass.Note(start, 2 * kBar - kEighth, kBassChannel, c.bass, 84);
    }
    const std::uint32_t pad_length = last ? 2 * kBar - kEighth : kBar - kEighth / 4;
    for (std::uint8_t key : c.pad) {
      strings.Note(start, pad_length, kStringsChannel, key, 58);
    }
  }

  // Every track ends together, after the last chord has rung out.
  return File(1, kDemoDivision, {conductor, melody, harp, strings, bass}, kEnd);
}

}  // namespace installer::smf
