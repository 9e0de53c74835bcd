// Shared pieces of the archive binding's tests: a temporary folder made
// current, fixtures written there, a complete run through the binding, and
// the two callbacks recording what they are told.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "rar/rar_unit.h"
#include "tools/rar_fixture/fixture_entries.h"
#include "tools/rar_fixture/rar_fixture_writer.h"

namespace rar_test {

// A fresh folder with "arc/" for archives and "out/", which is made the
// current directory; all is removed afterwards.
class RarTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes an archive into arc/ and returns its name as seen from out/
  // ("../arc/NAME").
  std::string Make(const std::string& name, const std::vector<rar_fixture::Entry>& entries,
                   const rar_fixture::Options& options = {});
  std::string root_;
  std::string previous_cwd_;
};

// What the callbacks were told.
struct Calls {
  std::vector<std::pair<std::string, int>> volumes;  // name, mode
  std::vector<int> blocks;
  // Answer to a volume call; by default 1 for notices and 0 for requests.
  std::function<int(const std::string& name, int mode)> answer;
  std::vector<int> block_sizes_since_header;
  // Runs at every block, after it is recorded.
  std::function<void()> on_block;
};
Calls& Recorded();
int VolumeProc(char* name, int mode);
int DataProc(unsigned char* address, int size);

struct Step {
  std::string name;     // FileName
  unsigned size = 0;    // UnpSize
  std::uint64_t full_size = 0;  // UnpSizeHigh:UnpSize
  int process = 0;      // result of RARProcessFile
  long long data = 0;   // bytes reported to the data callback for this entry
};

struct RunResult {
  unsigned open_result = 0;
  unsigned comment_state = 0;
  std::string comment;
  std::vector<Step> steps;
  int last_header = 0;  // the header read that ended the run
};

// Opens the archive `name` for extraction through the binding: its handle,
// or null when it cannot be opened.
HANDLE OpenForExtract(const std::string& name);

// Opens, reads every header and processes every entry with `operation`,
// going on after failed entries, as far as the archive lets it.
RunResult RunArchive(const std::string& name, int operation = RAR_EXTRACT, unsigned comment_size = 16384);

std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
std::string Pattern(std::size_t size, unsigned seed);
using rar_fixture::Copy;
using rar_fixture::File;
using rar_fixture::Folder;
using rar_fixture::Hardlink;
using rar_fixture::Symlink;

// Whether the engine has a decoder for compression `version` (15, 20, 29, 50,
// 70); the name of the missing one for a skipped test's message.
bool HasDecoder(unsigned version);
std::string MissingDecoder(unsigned version);

}  // namespace rar_test

// Skips the test while the decoder of `version` is not written: such a test
// turns on by itself when the decoder lands.
#define SKIP_WITHOUT_DECODER(version)                                   \
  do {                                                                  \
    if (!::rar_test::HasDecoder(version))                               \
      GTEST_SKIP() << ::rar_test::MissingDecoder(version);              \
  } while (0)

namespace rar_test {

}  // namespace rar_test
