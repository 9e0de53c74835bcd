// Temporary folders and generated MIDI files for the audio tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/temp_folder.h"
#include "tools/make_midi/smf_writer.h"

namespace installer::audio::test {

// A fresh folder for one test, removed with its contents at the end.
using TempDir = installer::testing::TempFolder;

void WriteFile(const std::string& path, const smf::Bytes& bytes);
void WriteFile(const std::string& path, const std::string& text);
smf::Bytes ReadFile(const std::string& path);

// A piano tune of `quarters` quarter notes at 120 beats a minute (half a
// second each), as format 0 (one track) or format 1 (a conductor track and a
// piano track).
smf::Bytes PianoTune(int format, int quarters);

// Waits until `done` holds, looking every 20 ms, for at most `limit`.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace installer::audio::test
