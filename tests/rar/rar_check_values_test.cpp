// Every entry's data is checked before it counts as extracted: data without a
// check value this library knows is refused, hard links and copies are checked
// against the file they come from, and the sizes in the header record are the
// real ones, 64 bits wide.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>

#include "rar/blake2sp.h"
#include "tests/rar/rar_test_support.h"

namespace rar_test {
namespace {

using rar_fixture::Compression;
using rar_fixture::Entry;
using rar_fixture::Format;
using rar_fixture::HashRecord;
using rar_fixture::Options;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

std::string Blake2spOf(const std::string& data) {
  installer::rar::Blake2sp hash;
  hash.Update(data.data(), data.size());
  std::array<std::uint8_t, 32> digest = hash.Final();
  return std::string(digest.begin(), digest.end());
}

Options Rar5() {
  Options options;
  options.format = Format::kRar5;
  return options;
}

// ---- Data and its check value ----------------------------------------------

struct CheckCase {
  const char* label;
  std::function<void(Entry&)> shape;  // applied to the middle entry, a file
  int header;   // result of its header read: 0, or ERAR_BAD_DATA for a broken header
  int process;  // result of processing it (when its header was read)
};

class CheckValueTest : public RarTest, public ::testing::WithParamInterface<CheckCase> {};

// "before.txt", the entry under test "x.bin", "after.txt", in a RAR 5 archive.
TEST_P(CheckValueTest, EntryCountsOnlyWhenItsDataWasChecked) {
  const CheckCase& c = GetParam();
  const std::string data = Pattern(3000, 7);
  Entry x = File("x.bin", data);
  c.shape(x);
  RunResult run = RunArchive(Make("c.rar", {File("before.txt", "b"), x, File("after.txt", "a")}, Rar5()));
  EXPECT_EQ(ReadFile("before.txt"), "b");
  if (c.header != 0) {
    ASSERT_EQ(run.steps.size(), 1u);
    EXPECT_EQ(run.last_header, c.header);
    EXPECT_FALSE(Exists("x.bin"));
    return;
  }
  ASSERT_EQ(run.steps.size(), 3u);
  EXPECT_EQ(run.steps[1].process, c.process);
  if (c.process == 0) {
    EXPECT_EQ(ReadFile("x.bin"), data);
  } else {
    EXPECT_FALSE(Exists("x.bin"));
  }
  // Data without a check value is not even handed out.
  if (c.process == ERAR_UNKNOWN_FORMAT) {
    EXPECT_EQ(run.steps[1].data, 0);
  }
  EXPECT_EQ(run.steps[2].process, 0);
  EXPECT_EQ(ReadFile("after.txt"), "a");
}

INSTANTIATE_TEST_SUITE_P(
    Rar5, CheckValueTest,
    ::testing::Values(
        CheckCase{"NoCrc", [](Entry& e) { e.no_crc = true; }, 0, ERAR_UNKNOWN_FORMAT},
        CheckCase{"NoCrcEmptyFile",
                  [](Entry& e) {
                    e.no_crc = true;
                    e.data.clear();
                  },
                  0, ERAR_UNKNOWN_FORMAT},
        CheckCase{"NoCrcUnknownHashType",
                  [](Entry& e) {
                    e.no_crc = true;
                    e.hash = HashRecord{1, Blake2spOf(e.data)};
                  },
                  0, ERAR_UNKNOWN_FORMAT},
        CheckCase{"NoCrcBlake2spCutShort",
                  [](Entry& e) {
                    e.no_crc = true;
                    e.hash = HashRecord{0, Blake2spOf(e.data).substr(0, 31)};
                  },
                  ERAR_BAD_DATA, 0},
        CheckCase{"CrcAndBlake2spCutShort",
                  [](Entry& e) { e.hash = HashRecord{0, Blake2spOf(e.data).substr(0, 16)}; },
                  ERAR_BAD_DATA, 0},
        CheckCase{"CrcAndUnknownHashType", [](Entry& e) { e.hash = HashRecord{9, "whatever"}; }, 0, 0},
        CheckCase{"Blake2spOnly",
                  [](Entry& e) {
                    e.no_crc = true;
                    e.hash = HashRecord{0, Blake2spOf(e.data)};
                  },
                  0, 0},
        CheckCase{"WrongBlake2spOnly",
                  [](Entry& e) {
                    e.no_crc = true;
                    e.hash = HashRecord{0, Blake2spOf(e.data + "x")};
                  },
                  0, ERAR_BAD_DATA}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RarTest, SplitEntryWithoutCrcIsRefusedAtItsLastPart) {
  Entry x = File("x.bin", Pattern(5000, 3));
  x.no_crc = true;
  Options options = Rar5();
  options.volume_size = 2000;
  RunResult run = RunArchive(Make("v.rar", {x, File("after.txt", "a")}, options));
  ASSERT_EQ(run.steps.size(), 2u);
  EXPECT_EQ(run.steps[0].process, ERAR_UNKNOWN_FORMAT);
  EXPECT_FALSE(Exists("x.bin"));
  EXPECT_EQ(ReadFile("after.txt"), "a");
}

// In a solid archive the refused entry's data is still decoded: the entries
// after it find the window they were packed against.
TEST_F(RarTest, SolidEntryWithoutCrcKeepsTheWindowForWhatFollows) {
  SKIP_WITHOUT_DECODER(50);
  const std::string text = Pattern(20000, 11);
  Entry refused = File("refused.bin", text);
  refused.no_crc = true;
  Options options = Rar5();
  options.compression = Compression::kLz;
  options.solid = true;
  RunResult run = RunArchive(
      Make("s.rar", {File("first.bin", text), refused, File("third.bin", text + text)}, options));
  ASSERT_EQ(run.steps.size(), 3u);
  EXPECT_EQ(run.steps[0].process, 0);
  EXPECT_EQ(run.steps[1].process, ERAR_UNKNOWN_FORMAT);
  EXPECT_EQ(run.steps[2].process, 0);
  EXPECT_FALSE(Exists("refused.bin"));
  EXPECT_EQ(ReadFile("third.bin"), text + text);
}

// Folders and links held in the header carry no data to check.
TEST_F(RarTest, FoldersAndRedirectionLinksNeedNoCheckValue) {
  Entry folder = Folder("d");
  folder.no_crc = true;
  Entry link;
  link.name = "ln";
  link.symlink_target = "d";
  link.no_crc = true;
  RunResult run = RunArchive(Make("n.rar", {folder, link}, Rar5()));
  ASSERT_EQ(run.steps.size(), 2u);
  EXPECT_EQ(run.steps[0].process, 0);
  EXPECT_EQ(run.steps[1].process, 0);
  struct stat st;
  ASSERT_EQ(lstat("ln", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// ---- Hard links and copies ---------------------------------------------------

enum class Kind { kHardlink, kCopy };

Entry LinkTo(Kind kind, const std::string& name, const std::string& source, std::uint64_t source_size) {
  Entry e;
  e.name = name;
  if (kind == Kind::kHardlink)
    e.hardlink_target = source;
  else
    e.copy_target = source;
  // As real archives store them: the source's size, the CRC32 of no data.
  e.declared_size = source_size;
  return e;
}

struct LinkCase {
  const char* label;
  Kind kind;
  // What happens to the source: nothing, changed on disk while the entry
  // before the link is extracted, or never extracted by the run.
  enum class Source { kIntact, kChangedOnDisk, kChangedSize, kFromBeforeTheRun, kFailed } source;
  int process;
};

class LinkSourceTest : public RarTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkSourceTest, MadeOnlyFromTheRunsOwnIntactFile) {
  const LinkCase& c = GetParam();
  using Source = LinkCase::Source;
  const std::string shared = Pattern(2048, 21);
  Entry source = File("a.txt", shared);
  if (c.source == Source::kFailed) source.bad_data_crc = true;
  std::vector<Entry> entries{source, File("between.bin", Pattern(500, 22)),
                             LinkTo(c.kind, "b.txt", "a.txt", shared.size())};
  if (c.source == Source::kFromBeforeTheRun) {
    entries.erase(entries.begin());
    std::ofstream("a.txt", std::ios::binary) << shared;
  }
  std::string changed = shared;
  changed[1000] ^= 1;
  if (c.source == Source::kChangedSize) changed += "x";
  const bool change = c.source == Source::kChangedOnDisk || c.source == Source::kChangedSize;
  Recorded().on_block = [&] {
    // The second block is between.bin's: a.txt is in place by then.
    if (change && Recorded().blocks.size() == 2)
      std::ofstream("a.txt", std::ios::binary | std::ios::trunc) << changed;
  };
  RunResult run = RunArchive(Make("l.rar", entries, Rar5()));
  ASSERT_FALSE(run.steps.empty());
  const Step& link = run.steps.back();
  EXPECT_EQ(link.name, "b.txt");
  EXPECT_EQ(link.full_size, shared.size());
  EXPECT_EQ(link.process, c.process);
  if (c.process != 0) {
    EXPECT_FALSE(Exists("b.txt"));
  } else {
    EXPECT_EQ(ReadFile("b.txt"), shared);
    struct stat a, b;
    ASSERT_EQ(stat("a.txt", &a), 0);
    ASSERT_EQ(stat("b.txt", &b), 0);
    EXPECT_EQ(a.st_ino == b.st_ino, c.kind == Kind::kHardlink);
  }
  // Nothing beside the entries' own names is left (no temporary file).
  for (const auto& item : std::filesystem::directory_iterator("."))
    EXPECT_EQ(item.path().filename().string().rfind(".rar-", 0), std::string::npos) << item.path();
}

INSTANTIATE_TEST_SUITE_P(
    Rar5, LinkSourceTest,
    ::testing::Values(
        LinkCase{"HardlinkToIntactSource", Kind::kHardlink, LinkCase::Source::kIntact, 0},
        LinkCase{"CopyOfIntactSource", Kind::kCopy, LinkCase::Source::kIntact, 0},
        LinkCase{"HardlinkToSourceChangedOnDisk", Kind::kHardlink, LinkCase::Source::kChangedOnDisk,
                 ERAR_BAD_DATA},
        LinkCase{"CopyOfSourceChangedOnDisk", Kind::kCopy, LinkCase::Source::kChangedOnDisk, ERAR_BAD_DATA},
        LinkCase{"HardlinkToSourceGrownOnDisk", Kind::kHardlink, LinkCase::Source::kChangedSize,
                 ERAR_BAD_DATA},
        LinkCase{"CopyOfSourceGrownOnDisk", Kind::kCopy, LinkCase::Source::kChangedSize, ERAR_BAD_DATA},
        LinkCase{"HardlinkToFileTheRunDidNotWrite", Kind::kHardlink, LinkCase::Source::kFromBeforeTheRun,
                 ERAR_ECREATE},
        LinkCase{"CopyOfFileTheRunDidNotWrite", Kind::kCopy, LinkCase::Source::kFromBeforeTheRun,
                 ERAR_ECREATE},
        LinkCase{"HardlinkToFailedSource", Kind::kHardlink, LinkCase::Source::kFailed, ERAR_ECREATE},
        LinkCase{"CopyOfFailedSource", Kind::kCopy, LinkCase::Source::kFailed, ERAR_ECREATE}),
    [](const auto& info) { return std::string(info.param.label); });

// A copy of a copy, and a hard link to a hard link: each made from what the
// run put in place before.
TEST_F(RarTest, LinksAndCopiesChainFromEachOther) {
  const std::string data = Pattern(4000, 31);
  RunResult run = RunArchive(Make("chain.rar",
                                  {File("a", data), LinkTo(Kind::kCopy, "b", "a", data.size()),
                                   LinkTo(Kind::kHardlink, "c", "b", data.size()),
                                   LinkTo(Kind::kCopy, "d", "c", data.size())},
                                  Rar5()));
  ASSERT_EQ(run.steps.size(), 4u);
  for (const Step& step : run.steps) EXPECT_EQ(step.process, 0) << step.name;
  for (const char* name : {"a", "b", "c", "d"}) EXPECT_EQ(ReadFile(name), data) << name;
}

// ---- Sizes in the header record -----------------------------------------------

struct SizeCase {
  const char* label;
  Format format;
  Entry entry;
  std::uint64_t size;  // UnpSizeHigh:UnpSize
};

class ReportedSizeTest : public RarTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ReportedSizeTest, HeaderRecordGivesTheEntrysRealSize) {
  const SizeCase& c = GetParam();
  Options options;
  options.format = c.format;
  std::vector<Entry> entries{File("a.txt", Pattern(2048, 41)), c.entry};
  std::string name = Make("z.rar", entries, options);
  HANDLE h = OpenForExtract(name);
  ASSERT_NE(h, nullptr);
  RARHeaderData header{};
  ASSERT_EQ(RARReadHeader(h, &header), 0);
  EXPECT_EQ(RARProcessFile(h, RAR_EXTRACT, nullptr, nullptr), 0);
  ASSERT_EQ(RARReadHeader(h, &header), 0);
  EXPECT_EQ(std::uint64_t{header.UnpSizeHigh} << 32 | header.UnpSize, c.size);
  EXPECT_EQ(RARProcessFile(h, RAR_EXTRACT, nullptr, nullptr), 0);
  EXPECT_EQ(RARCloseArchive(h), 0);
}

Entry SymlinkEntry(const std::string& name, const std::string& target) {
  Entry e;
  e.name = name;
  e.symlink_target = target;
  return e;
}

INSTANTIATE_TEST_SUITE_P(
    Links, ReportedSizeTest,
    ::testing::Values(SizeCase{"HardlinkRar5", Format::kRar5, LinkTo(Kind::kHardlink, "h", "a.txt", 2048), 2048},
                      SizeCase{"CopyRar5", Format::kRar5, LinkTo(Kind::kCopy, "c", "a.txt", 2048), 2048},
                      SizeCase{"SymlinkRar5", Format::kRar5, SymlinkEntry("s", "a.txt"), 5},
                      SizeCase{"SymlinkRar4", Format::kRar4, SymlinkEntry("s", "dir/a.txt"), 9}),
    [](const auto& info) { return std::string(info.param.label); });

// A header declaring 4 GiB or 5 GiB over a few bytes of data: the record gives
// the size as declared, the entry fails and nothing stays.
struct LargeCase {
  const char* label;
  Format format;
  std::uint64_t declared;
  std::string data;
};

class DeclaredSizeTest : public RarTest, public ::testing::WithParamInterface<LargeCase> {};

TEST_P(DeclaredSizeTest, RecordSaysTheDeclaredSizeAndTheEntryFails) {
  const LargeCase& c = GetParam();
  Entry huge = File("huge.bin", c.data);
  huge.declared_size = c.declared;
  Options options;
  options.format = c.format;
  RunResult run = RunArchive(Make("big.rar", {huge, File("after.txt", "a")}, options));
  ASSERT_EQ(run.steps.size(), 2u);
  EXPECT_EQ(run.steps[0].full_size, c.declared);
  EXPECT_EQ(run.steps[0].size, static_cast<unsigned>(c.declared & 0xffffffffu));
  EXPECT_EQ(run.steps[0].process, ERAR_BAD_DATA);
  EXPECT_FALSE(Exists("huge.bin"));
  EXPECT_EQ(ReadFile("after.txt"), "a");
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DeclaredSizeTest,
    ::testing::Values(LargeCase{"FourGiBRar4", Format::kRar4, 4 * kGiB, "tiny"},
                      LargeCase{"FourGiBRar5", Format::kRar5, 4 * kGiB, "tiny"},
                      LargeCase{"FiveGiBRar4", Format::kRar4, 5 * kGiB, "tiny"},
                      LargeCase{"FiveGiBRar5", Format::kRar5, 5 * kGiB, "tiny"},
                      LargeCase{"FourGiBWithNoDataRar5", Format::kRar5, 4 * kGiB, ""}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Closing ---------------------------------------------------------------------

// A folder whose mode and time cannot be set at the close (it is gone): the
// close says so.
TEST_F(RarTest, CloseReportsAFolderThatCouldNotBeFinished) {
  Entry folder = Folder("d");
  folder.mode = 0700;
  std::string name = Make("d.rar", {folder, File("x.txt", "x")});
  HANDLE h = OpenForExtract(name);
  ASSERT_NE(h, nullptr);
  RARHeaderData header{};
  ASSERT_EQ(RARReadHeader(h, &header), 0);
  ASSERT_EQ(RARProcessFile(h, RAR_EXTRACT, nullptr, nullptr), 0);
  ASSERT_EQ(RARReadHeader(h, &header), 0);
  ASSERT_EQ(RARProcessFile(h, RAR_EXTRACT, nullptr, nullptr), 0);
  ASSERT_EQ(rmdir("d"), 0);
  EXPECT_EQ(RARReadHeader(h, &header), ERAR_END_ARCHIVE);
  EXPECT_EQ(RARCloseArchive(h), ERAR_ECLOSE);
}

}  // namespace
}  // namespace rar_test
