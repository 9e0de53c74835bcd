#include "tests/audio/test_files.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace installer::audio::test {

void WriteFile(const std::string& path, const smf::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, const std::string& text) {
  WriteFile(path, smf::Bytes(text.begin(), text.end()));
}

smf::Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return smf::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

smf::Bytes PianoTune(int format, int quarters) {
  constexpr std::uint32_t kQuarter = 480;
  smf::Track conductor;
  conductor.Tempo(0, 500000);
  smf::Track piano;
  piano.Program(0, 0, 0);
  const std::uint8_t scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
  for (int i = 0; i < quarters; ++i) {
    piano.Note(static_cast<std::uint32_t>(i) * kQuarter, kQuarter - 20, 0, scale[i % 8], 100);
  }
  if (format == 0) {
    piano.Tempo(0, 500000);
    return smf::File(0, kQuarter, {piano});
  }
  return smf::File(1, kQuarter, {conductor, piano});
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace installer::audio::test
