// The folder a fuzz target works in: a fresh folder below /tmp whose innermost
// folder ("dest") is the current directory while an input runs, with "arc/"
// beside the nesting for input files. Entries that climb out of the destination by any number of
// ".." up to the nesting depth land in a folder that is checked after every
// input; anything found there aborts the run, which libFuzzer reports.
// The destination also holds a folder of the user's ("data", a name archives
// use) made before every input; any change to its kind, mode, owner or time
// (beyond the time the system gives it when names are added inside) aborts
// the run too.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <vector>

namespace fuzz {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Makes the destination the current directory, for one input, with the
  // user's folder in it.
  void Enter();

  // Writes `bytes` into arc/NAME and returns the path as seen from the
  // destination.
  std::string WriteInput(const std::string& name, const std::string& bytes);
  // Writes a file into the destination itself (the current directory).
  void WriteHere(const std::string& name, const std::string& bytes);

  // Goes back to the directory the target was started in, aborts when anything besides the nesting and the input files written
  // since the last Clear is found outside the destination, or when the
  // user's folder was changed, then empties the destination and arc/.
  void CheckAndClear();

 private:
  std::string root_;
  std::string destination_;
  std::string start_directory_;
  std::vector<std::string> inputs_;
  // The user's folder as it was made, and when.
  mode_t users_mode_ = 0;
  uid_t users_owner_ = 0;
  gid_t users_group_ = 0;
  std::time_t entered_ = 0;
};

}  // namespace fuzz
