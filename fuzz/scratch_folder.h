// The folder a fuzz target works in: a fresh folder below /tmp whose innermost
// folder ("dest") is the current directory while an input runs, with "arc/"
// beside the nesting for input files. Entries that climb out of the destination by any number of
// ".." up to the nesting depth land in a folder that is checked after every
// input; anything found there aborts the run, which libFuzzer reports.
#pragma once

#include <string>
#include <vector>

namespace fuzz {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Makes the destination the current directory, for one input.
  void Enter();

  // Writes `bytes` into arc/NAME and returns the path as seen from the
  // destination.
  std::string WriteInput(const std::string& name, const std::string& bytes);
  // Writes a file into the destination itself (the current directory).
  void WriteHere(const std::string& name, const std::string& bytes);

  // Goes back to the directory the target was started in, aborts when anything besides the nesting and the input files written
  // since the last Clear is found outside the destination, then empties the
  // destination and arc/.
  void CheckAndClear();

 private:
  std::string root_;
  std::string destination_;
  std::string start_directory_;
  std::vector<std::string> inputs_;
};

}  // namespace fuzz
