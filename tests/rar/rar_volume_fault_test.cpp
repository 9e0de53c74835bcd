// Volumes that are not what the set expects in their place: another volume
// of the set, a volume of another archive, the first volume again, a text
// file, a folder, a FIFO, a volume cut short, or none. Each is asked for like
// a missing volume: put right and the run completes byte for byte; given up
// and the run stops with "Bad volume" (13), or "Volume open error" (15) for a
// volume simply missing, with nothing half-written left behind.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tests/rar/rar_test_support.h"

namespace rar_test {
namespace {

namespace fs = std::filesystem;
using rar_fixture::Compression;
using rar_fixture::Entry;
using rar_fixture::Format;
using rar_fixture::Scheme;

struct SetLayout {
  const char* label;
  Format format;
  Scheme scheme;
  Compression compression;
  bool end_block;
};

const SetLayout kLayouts[] = {
    {"Rar5Stored", Format::kRar5, Scheme::kPartN, Compression::kStore, true},
    {"Rar5Lz", Format::kRar5, Scheme::kPartN, Compression::kLz, true},
    {"Rar4PartStored", Format::kRar4, Scheme::kPartN, Compression::kStore, true},
    {"Rar4RnnLz", Format::kRar4, Scheme::kOldRnn, Compression::kLz, true},
    {"Rar4RnnNoEndBlocks", Format::kRar4, Scheme::kOldRnn, Compression::kStore, false},
};

// Where the second volume begins.
enum class Placement {
  kInAnEntry,   // with the rest of an entry begun in the first
  kAtAnEntry,   // with a new entry
};

// What stands in the second volume's place. `set` names the set's volumes,
// `foreign` those of another archive laid out the same way.
using Fault = void (*)(const std::vector<std::string>& set, const std::vector<std::string>& foreign);

void Missing(const std::vector<std::string>& set, const std::vector<std::string>&) { fs::remove(set[1]); }
// The third volume, which may go on with the same entry as the second: only
// the volume's number tells them apart.
void ThirdVolume(const std::vector<std::string>& set, const std::vector<std::string>&) {
  fs::copy_file(set[2], set[1], fs::copy_options::overwrite_existing);
}
void LastVolume(const std::vector<std::string>& set, const std::vector<std::string>&) {
  fs::copy_file(set.back(), set[1], fs::copy_options::overwrite_existing);
}
void FirstVolumeAgain(const std::vector<std::string>& set, const std::vector<std::string>&) {
  fs::copy_file(set[0], set[1], fs::copy_options::overwrite_existing);
}
void ForeignVolume(const std::vector<std::string>& set, const std::vector<std::string>& foreign) {
  fs::copy_file(foreign[1], set[1], fs::copy_options::overwrite_existing);
}
void TextFile(const std::vector<std::string>& set, const std::vector<std::string>&) {
  std::ofstream(set[1], std::ios::trunc) << "Not a volume: a note left in its place.\n";
}
void FolderInPlace(const std::vector<std::string>& set, const std::vector<std::string>&) {
  fs::remove(set[1]);
  fs::create_directory(set[1]);
}
void FifoInPlace(const std::vector<std::string>& set, const std::vector<std::string>&) {
  fs::remove(set[1]);
  ASSERT_EQ(mkfifo(set[1].c_str(), 0644), 0);
}
void CutInData(const std::vector<std::string>& set, const std::vector<std::string>&) {
  fs::resize_file(set[1], fs::file_size(set[1]) / 2);
}
// The signature and main header take 20 bytes (RAR 4) or 17 (RAR 5): 30
// bytes end inside the first block's header.
void CutInHeader(const std::vector<std::string>& set, const std::vector<std::string>&) {
  fs::resize_file(set[1], 30);
}
// Without its last 7 bytes: the end-of-archive block (RAR 4), most of the
// end header (RAR 5), or the end of the data where the set has neither.
void CutAtItsEnd(const std::vector<std::string>& set, const std::vector<std::string>&) {
  fs::resize_file(set[1], fs::file_size(set[1]) - 7);
}

struct FaultCase {
  const char* label;
  Fault fault;
  int code;  // when given up
  bool needs_number = false;  // told apart only by the volume's number
};

const FaultCase kFaults[] = {
    {"Missing", Missing, ERAR_EOPEN},
    {"ThirdVolume", ThirdVolume, ERAR_BAD_ARCHIVE, true},
    {"LastVolume", LastVolume, ERAR_BAD_ARCHIVE},
    {"FirstVolumeAgain", FirstVolumeAgain, ERAR_BAD_ARCHIVE},
    {"ForeignVolume", ForeignVolume, ERAR_BAD_ARCHIVE},
    {"TextFile", TextFile, ERAR_BAD_ARCHIVE},
    {"Folder", FolderInPlace, ERAR_BAD_ARCHIVE},
    {"Fifo", FifoInPlace, ERAR_BAD_ARCHIVE},
    {"CutInData", CutInData, ERAR_BAD_ARCHIVE},
    {"CutInAHeader", CutInHeader, ERAR_BAD_ARCHIVE},
    {"CutAtItsEnd", CutAtItsEnd, ERAR_BAD_ARCHIVE},
};

enum class Answer { kPutRight, kGiveUp };

using Param = std::tuple<SetLayout, Placement, FaultCase, Answer>;

class RarVolumeFaultTest : public RarTest, public ::testing::WithParamInterface<Param> {
 protected:
  rar_fixture::Options Options(std::uint64_t volume_size) const {
    const SetLayout& layout = std::get<0>(GetParam());
    rar_fixture::Options options;
    options.format = layout.format;
    options.scheme = layout.scheme;
    options.compression = layout.compression;
    options.end_block = layout.end_block;
    options.volume_size = volume_size;
    return options;
  }
  std::vector<std::string> Volumes(const std::string& name, const std::vector<Entry>& entries,
                                   std::uint64_t volume_size) {
    Make(name, entries, Options(volume_size));
    std::vector<std::string> names;
    for (std::size_t i = 0;; ++i) {
      std::string volume = rar_fixture::VolumeFileName("../arc/" + name, i, Options(volume_size));
      if (!Exists(volume)) break;
      names.push_back(volume);
    }
    return names;
  }
};

std::vector<Entry> Contents() {
  return {File("first.bin", Pattern(1000, 1)), File("second.bin", Pattern(3000, 2)),
          File("third.bin", Pattern(3000, 3))};
}

TEST_P(RarVolumeFaultTest, AskedForUntilRightOrGivenUp) {
  const auto& [layout, placement, fault, answer] = GetParam();
  const std::vector<Entry> contents = Contents();
  std::uint64_t volume_size = 1500;
  if (placement == Placement::kAtAnEntry) {
    // A volume that holds the first entry exactly: the second begins the next.
    Make("probe.rar", {contents[0]}, Options(1 << 20));
    volume_size = fs::file_size(rar_fixture::VolumeFileName("../arc/probe.rar", 0, Options(1 << 20)));
  }
  const std::vector<std::string> set = Volumes("set.rar", contents, volume_size);
  ASSERT_GE(set.size(), 4u);
  // Another archive whose second volume goes on with an entry of its own.
  const std::vector<std::string> foreign =
      Volumes("other.rar", {File("other/b.txt", Pattern(7000, 9))}, volume_size);
  ASSERT_GE(foreign.size(), 2u);
  const std::string right = root_ + "/right-volume";
  fs::copy_file(set[1], right);
  fault.fault(set, foreign);
  if (HasFailure()) return;
  std::ofstream("user.txt") << "the user's own file\n";

  int requests = 0;
  Recorded().answer = [&](const std::string& name, int mode) {
    if (mode != RAR_VOL_ASK) return 1;
    ++requests;
    // The user has only the second volume to put right.
    if (answer == Answer::kGiveUp || name != set[1]) return 0;
    // The user puts the right volume in place and presses Enter.
    fs::remove_all(name);
    fs::copy_file(right, name);
    return 1;
  };
  RunResult run = RunArchive(set[0]);
  ASSERT_EQ(run.open_result, 0u);
  if (fault.needs_number && !layout.end_block && placement == Placement::kInAnEntry) {
    // RAR 2.x volumes carry no number, and the third goes on with the same
    // entry: nothing tells it from the second but the entry's check value,
    // which fails at its end: nothing of the entry is left.
    ASSERT_GE(run.steps.size(), 2u);
    EXPECT_EQ(run.steps[0].process, 0);
    EXPECT_EQ(run.steps[1].process, ERAR_BAD_DATA);
    EXPECT_FALSE(Exists(contents[1].name));
    EXPECT_EQ(ReadFile("user.txt"), "the user's own file\n");
    return;
  }
  EXPECT_EQ(requests, 1);
  // The request names the second volume, and no notice names it before
  // the right one stands there.
  const auto& calls = Recorded().volumes;
  auto ask = std::find(calls.begin(), calls.end(), std::make_pair(set[1], RAR_VOL_ASK));
  ASSERT_NE(ask, calls.end());
  EXPECT_EQ(std::count(calls.begin(), ask, std::make_pair(set[1], RAR_VOL_NOTIFY)), 0);
  EXPECT_EQ(ReadFile("user.txt"), "the user's own file\n");

  std::set<std::string> present;
  for (const auto& entry : fs::directory_iterator(".")) present.insert(entry.path().filename().string());

  if (answer == Answer::kPutRight) {
    ASSERT_EQ(run.steps.size(), contents.size());
    for (std::size_t i = 0; i < contents.size(); ++i) {
      EXPECT_EQ(run.steps[i].name, contents[i].name);
      EXPECT_EQ(run.steps[i].process, 0) << contents[i].name;
      EXPECT_TRUE(ReadFile(contents[i].name) == contents[i].data) << contents[i].name;
    }
    EXPECT_EQ(run.last_header, ERAR_END_ARCHIVE);
    EXPECT_NE(std::find(ask, calls.end(), std::make_pair(set[1], RAR_VOL_NOTIFY)), calls.end());
    EXPECT_EQ(present, (std::set<std::string>{"user.txt", "first.bin", "second.bin", "third.bin"}));
    return;
  }
  // Given up: the first entry stays, nothing of the second is left, and
  // the run goes no further.
  ASSERT_GE(run.steps.size(), 1u);
  EXPECT_EQ(run.steps[0].process, 0);
  EXPECT_EQ(ReadFile("first.bin"), contents[0].data);
  if (placement == Placement::kInAnEntry) {
    ASSERT_EQ(run.steps.size(), 2u);
    EXPECT_EQ(run.steps[1].process, fault.code);
  } else {
    EXPECT_EQ(run.steps.size(), 1u);
  }
  EXPECT_EQ(run.last_header, fault.code);
  EXPECT_EQ(present, (std::set<std::string>{"user.txt", "first.bin"}));
}

std::string CaseName(const ::testing::TestParamInfo<Param>& info) {
  const auto& [layout, placement, fault, answer] = info.param;
  return std::string(layout.label) + (placement == Placement::kInAnEntry ? "InAnEntry" : "AtAnEntry") +
         fault.label + (answer == Answer::kPutRight ? "PutRight" : "GivenUp");
}

INSTANTIATE_TEST_SUITE_P(Volumes, RarVolumeFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kLayouts),
                                            ::testing::Values(Placement::kInAnEntry, Placement::kAtAnEntry),
                                            ::testing::ValuesIn(kFaults),
                                            ::testing::Values(Answer::kPutRight, Answer::kGiveUp)),
                         CaseName);

}  // namespace
}  // namespace rar_test

namespace rar_test {
namespace {

// A RAR 5 archive always ends with its end header: one cut at an entry
// boundary is broken, never complete.
TEST_F(RarTest, Rar5ArchiveWithoutItsEndHeaderIsBroken) {
  rar_fixture::Options options;
  options.format = Format::kRar5;
  std::string whole = Make("whole.rar", {File("a.txt", "first entry\n")}, options);
  std::string name = Make("cut.rar", {File("a.txt", "first entry\n"), File("b.txt", "second entry\n")}, options);
  // The end header of the one-entry archive takes 8 bytes: what is left is
  // exactly the two-entry archive up to its second entry.
  fs::resize_file(name, fs::file_size(whole) - 8);
  RunResult run = RunArchive(name);
  ASSERT_EQ(run.open_result, 0u);
  ASSERT_EQ(run.steps.size(), 1u);
  EXPECT_EQ(run.steps[0].process, 0);
  EXPECT_EQ(run.last_header, ERAR_BAD_DATA);
}

// Opened at its second volume, an archive begins with the rest of an entry
// whose start is not there: a wrong volume, not an empty archive.
TEST_F(RarTest, OpenedAtALaterVolumeIsABadVolume) {
  for (Format format : {Format::kRar4, Format::kRar5}) {
    SCOPED_TRACE(format == Format::kRar4 ? "RAR 4" : "RAR 5");
    rar_fixture::Options options;
    options.format = format;
    options.volume_size = 1500;
    std::string prefix = format == Format::kRar4 ? "four" : "five";
    Make(prefix + ".rar", {File("big.bin", Pattern(5000, 4)), File("after.txt", "after")}, options);
    RunResult run = RunArchive(rar_fixture::VolumeFileName("../arc/" + prefix + ".rar", 1, options));
    ASSERT_EQ(run.open_result, 0u);
    EXPECT_TRUE(run.steps.empty());
    EXPECT_EQ(run.last_header, ERAR_BAD_ARCHIVE);
    EXPECT_FALSE(Exists("big.bin"));
  }
}

// A RAR 2.x set says nowhere that another volume follows: its next volume is
// asked for when a later one stands there, or a .sfv file lists it; with
// neither, the end of the last volume present is the end of the archive.
TEST_F(RarTest, OldSetWithoutEndBlocksAsksForAVolumeTheSetShows) {
  struct Case {
    const char* label;
    bool keep_later;  // the volumes after the missing one stay
    const char* sfv;  // a checksum list next to the volumes, or none
    bool asked;
  } cases[] = {
      {"LaterVolumePresent", true, nullptr, true},
      {"ListedInAnSfv", false, "; made by the archiver\r\nset.r00 0123abcd\r\nset.r01 89abcdef\r\n", true},
      {"SfvWithoutIt", false, "set.rar 0123abcd\r\n", false},
      {"NothingAfter", false, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(root_ + "/arc");
    fs::create_directory(root_ + "/arc");
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    Recorded() = Calls{};
    rar_fixture::Options options;
    options.scheme = Scheme::kOldRnn;
    options.end_block = false;
    std::vector<Entry> entries = {File("a.bin", Pattern(900, 1))};
    Make("probe.rar", entries, options);
    options.volume_size = fs::file_size(root_ + "/arc/probe.rar");
    for (int i = 0; i < 4; ++i) entries.push_back(File("more" + std::to_string(i), Pattern(900, 2 + i)));
    std::string first = Make("set.rar", entries, options);
    fs::remove(rar_fixture::VolumeFileName(first, 1, options));
    if (!c.keep_later)
      for (std::size_t i = 2;; ++i) {
        std::string later = rar_fixture::VolumeFileName(first, i, options);
        if (!fs::exists(later)) break;
        fs::remove(later);
      }
    if (c.sfv != nullptr) std::ofstream(root_ + "/arc/set.sfv") << c.sfv;
    RunResult run = RunArchive(first);
    ASSERT_EQ(run.steps.size(), 1u);
    EXPECT_EQ(run.steps[0].process, 0);
    if (c.asked) {
      std::vector<std::pair<std::string, int>> expected = {
          {rar_fixture::VolumeFileName(first, 1, options), RAR_VOL_ASK}};
      EXPECT_EQ(Recorded().volumes, expected);
      EXPECT_EQ(run.last_header, ERAR_EOPEN);
    } else {
      EXPECT_TRUE(Recorded().volumes.empty());
      EXPECT_EQ(run.last_header, ERAR_END_ARCHIVE);
    }
  }
}

}  // namespace
}  // namespace rar_test
