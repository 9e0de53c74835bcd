// Checks of the files the tune needs, cheap enough for start-up: the layout
// of a Standard MIDI File (header and track chunks, not the events) and the
// signature of a SoundFont.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace installer::audio {

enum class MidiCheck {
  kGood,
  kNotMidi,     // not a Standard MIDI File that can be played, or cut short
  kReadFailed,  // the system could not read the file (errno is set)
};

// Checks the open file `fd` of `size` bytes: an "MThd" chunk of length 6 with
// format 0, 1 or 2, at least one track (exactly one for format 0) and a
// division in ticks per quarter note, then as many "MTrk" chunks as the
// header names, every chunk lying wholly inside the file. Chunks of other
// kinds between them are passed over.
MidiCheck CheckStandardMidiFile(int fd, std::uint64_t size);

// Whether `path` is a readable file that starts as a SoundFont does
// ("RIFF", a length, "sfbk").
bool LooksLikeSoundFont(const std::string& path);

// The whole content of the open file `fd`, read from its start. False when a
// read fails.
bool ReadWholeFile(int fd, std::vector<char>& content);

}  // namespace installer::audio
