// Temporary folders and generated MIDI files for the audio tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "tools/make_midi/smf_writer.h"

namespace installer::audio::test {

// A fresh folder below the system's temporary folder, removed with its
// contents at the end. Its mode lets other users look inside.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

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
