// make_midi OUT.mid: writes the demo release's tune as a Standard MIDI File.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "tools/make_midi/demo_tune.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_midi OUT.mid\n";
    return 2;
  }
  const installer::smf::Bytes tune = installer::smf::ComposeDemoTune();
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(tune.data()), static_cast<std::streamsize>(tune.size()));
  out.close();
  if (!out) {
    std::perror(argv[1]);
    std::cerr << "make_midi: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
