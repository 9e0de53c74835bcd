// Extraction of single-volume archives: contents, names, metadata, failures
// and the safety of where entries land.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/rar/rar_test_support.h"

namespace rar_test {
namespace {

using rar_fixture::Entry;
using rar_fixture::Format;

class RarExtractTest : public RarTest, public ::testing::WithParamInterface<Format> {
 protected:
  rar_fixture::Options Options() const {
    rar_fixture::Options options;
    options.format = GetParam();
    return options;
  }
};

INSTANTIATE_TEST_SUITE_P(Formats, RarExtractTest, ::testing::Values(Format::kRar4, Format::kRar5),
                         [](const auto& info) {
                           return info.param == Format::kRar4 ? "Rar4" : "Rar5";
                         });

TEST_P(RarExtractTest, EntriesComeOutByteForByte) {
  std::vector<Entry> entries = {Folder("docs"), File("docs/readme.txt", "Read me.\n"),
                                File("empty.dat", ""), File("big.bin", Pattern(300000, 1)),
                                File("deep/er/file.bin", Pattern(777, 2)), Folder("void")};
  RunResult run = RunArchive(Make("a.rar", entries, Options()));
  ASSERT_EQ(run.open_result, 0u);
  ASSERT_EQ(run.steps.size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    EXPECT_EQ(run.steps[i].name, entries[i].name);
    EXPECT_EQ(run.steps[i].process, 0);
    EXPECT_EQ(run.steps[i].size, entries[i].data.size());
    EXPECT_EQ(run.steps[i].data, static_cast<long long>(entries[i].data.size()));
    if (entries[i].directory)
      EXPECT_TRUE(std::filesystem::is_directory(entries[i].name));
    else
      EXPECT_EQ(ReadFile(entries[i].name), entries[i].data);
  }
  EXPECT_EQ(run.last_header, ERAR_END_ARCHIVE);
}

TEST_P(RarExtractTest, NamesWithBlanksAndSeparators) {
  struct Case {
    std::string stored, written;
  } cases[] = {
      {" lead.txt", " lead.txt"},
      {"trail.txt ", "trail.txt "},
      {"two words/and more.txt", "two words/and more.txt"},
      {"dir\\sub\\back.txt", "dir/sub/back.txt"},
  };
  std::vector<Entry> entries;
  for (const Case& c : cases) entries.push_back(File(c.stored, "data of " + c.written));
  RunResult run = RunArchive(Make("names.rar", entries, Options()));
  ASSERT_EQ(run.steps.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].stored);
    EXPECT_EQ(run.steps[i].process, 0);
    EXPECT_EQ(ReadFile(cases[i].written), "data of " + cases[i].written);
  }
}

TEST_P(RarExtractTest, EntriesNeverLandOutside) {
  std::string probe = "/tmp/rar_abs_probe_" + std::to_string(getpid());
  struct Case {
    std::string stored, written;
  } cases[] = {
      {"../up.txt", "up.txt"},
      {probe, probe.substr(1)},
      {"a/../../twice.txt", "twice.txt"},
      {"C:\\drive.txt", "drive.txt"},
      {"./dot/./x.txt", "dot/x.txt"},
  };
  std::vector<Entry> entries;
  for (const Case& c : cases) entries.push_back(File(c.stored, c.written));
  RunResult run = RunArchive(Make("unsafe.rar", entries, Options()));
  ASSERT_EQ(run.steps.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].stored);
    EXPECT_EQ(run.steps[i].process, 0);
    EXPECT_EQ(ReadFile(cases[i].written), cases[i].written);
  }
  EXPECT_FALSE(Exists("../up.txt"));
  EXPECT_FALSE(Exists("../twice.txt"));
  EXPECT_FALSE(Exists(probe));
}

// Links that would lead out are not made; the names through them are then
// plain folders in the destination.
TEST_P(RarExtractTest, LinksThatLeadOutAreNotMade) {
  std::filesystem::create_directory("../outside");
  Entry link = File("link", "");
  link.symlink_target = std::filesystem::absolute("../outside").string();
  Entry relative = File("rel", "");
  relative.symlink_target = "../outside";
  RunResult run = RunArchive(Make("links.rar",
                            {link, File("link/evil.txt", std::string(1000, 'e')), relative,
                             File("rel/evil2.txt", std::string(1000, 'e'))},
                            Options()));
  ASSERT_EQ(run.steps.size(), 4u);
  EXPECT_EQ(run.steps[0].process, ERAR_ECREATE);
  EXPECT_EQ(run.steps[1].process, 0);
  EXPECT_EQ(run.steps[2].process, ERAR_ECREATE);
  EXPECT_EQ(run.steps[3].process, 0);
  EXPECT_TRUE(std::filesystem::is_empty("../outside"));
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status("link")));
  EXPECT_EQ(ReadFile("link/evil.txt"), std::string(1000, 'e'));
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status("rel")));
}

TEST_P(RarExtractTest, ExistingFileIsReplaced) {
  std::ofstream("same.txt") << "the old, longer contents of the file";
  std::filesystem::permissions("same.txt", std::filesystem::perms::owner_read);
  RunResult run = RunArchive(Make("same.rar", {File("same.txt", "new")}, Options()));
  ASSERT_EQ(run.steps.size(), 1u);
  EXPECT_EQ(run.steps[0].process, 0);
  EXPECT_EQ(ReadFile("same.txt"), "new");
}

TEST_P(RarExtractTest, PermissionsAndTimesAsStored) {
  Entry script = File("bin/run.sh", "#!/bin/sh\n");
  script.mode = 0750;
  script.mtime = 1300000000;
  Entry secret = File("secret.txt", "s");
  secret.mode = 0600;
  secret.mtime = 1400000000;
  Entry folder = Folder("bin");
  folder.mode = 0711;
  folder.mtime = 1200000000;
  Entry setuid = File("suid", "x");
  setuid.mode = 04755;
  RunResult run = RunArchive(Make("meta.rar", {folder, script, secret, setuid}, Options()));
  ASSERT_EQ(run.steps.size(), 4u);
  struct Expect {
    const char* path;
    mode_t mode;
    time_t mtime;
  } expects[] = {{"bin", 0711, 1200000000}, {"bin/run.sh", 0750, 1300000000},
                 {"secret.txt", 0600, 1400000000}, {"suid", 0755, 0}};
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.path);
    struct stat st;
    ASSERT_EQ(stat(e.path, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, e.mode);
    if (e.mtime != 0) {
      EXPECT_NEAR(static_cast<double>(st.st_mtime), static_cast<double>(e.mtime), 2.0);
    }
  }
}

TEST_P(RarExtractTest, ChecksumMismatchIsBadData) {
  Entry bad = File("bad.bin", Pattern(5000, 3));
  bad.bad_data_crc = true;
  RunResult run = RunArchive(Make("crc.rar", {File("good.bin", "fine"), bad, File("after", "a")}, Options()));
  ASSERT_EQ(run.steps.size(), 3u);
  EXPECT_EQ(run.steps[0].process, 0);
  EXPECT_EQ(run.steps[1].process, ERAR_BAD_DATA);
  // The damaged file is removed; the entries on either side are kept.
  EXPECT_EQ(ReadFile("good.bin"), "fine");
  EXPECT_FALSE(Exists("bad.bin"));
  EXPECT_EQ(ReadFile("after"), "a");
}

TEST_P(RarExtractTest, FolderInTheWayIsCreateError) {
  std::filesystem::create_directories("blocked/inside");
  RunResult run = RunArchive(Make("block.rar", {File("blocked", std::string(1000, 'b'))}, Options()));
  ASSERT_EQ(run.steps.size(), 1u);
  EXPECT_EQ(run.steps[0].process, ERAR_ECREATE);
  EXPECT_EQ(run.steps[0].data, 0);
}

TEST_P(RarExtractTest, BrokenHeaderAfterSomeEntries) {
  Entry broken = File("c.txt", "c");
  broken.bad_header_crc = true;
  RunResult run = RunArchive(Make("hdr.rar", {File("a.txt", "a"), File("b.txt", "b"), broken}, Options()));
  ASSERT_EQ(run.steps.size(), 2u);
  EXPECT_EQ(run.last_header, ERAR_BAD_DATA);
  EXPECT_EQ(ReadFile("b.txt"), "b");
}

TEST_P(RarExtractTest, TestOperationWritesNothing) {
  RunResult run = RunArchive(Make("t.rar", {File("t.bin", Pattern(4000, 4))}, Options()), RAR_TEST);
  ASSERT_EQ(run.steps.size(), 1u);
  EXPECT_EQ(run.steps[0].process, 0);
  EXPECT_EQ(run.steps[0].data, 4000);
  EXPECT_FALSE(Exists("t.bin"));
}

TEST_P(RarExtractTest, HeaderRecordFields) {
  Entry e = File("dir/f.bin", Pattern(70000, 5));
  e.mode = 0640;
  std::string name = Make("rec.rar", {Folder("dir"), e}, Options());
  HANDLE h = OpenForExtract(name);
  ASSERT_NE(h, nullptr);
  RARHeaderData header{};
  ASSERT_EQ(RARReadHeader(h, &header), 0);
  EXPECT_EQ(header.Flags & 0xe0, 0xe0u);
  EXPECT_STREQ(header.ArcName, name.c_str());
  ASSERT_EQ(RARReadHeader(h, &header), 0);  // unprocessed entries are skipped
  EXPECT_STREQ(header.FileName, "dir/f.bin");
  EXPECT_EQ(header.UnpSize, 70000u);
  EXPECT_EQ(header.FileAttr & 0777, 0640u);
  EXPECT_EQ(header.Flags & 0xe0, 0u);
  EXPECT_EQ(RARProcessFile(h, RAR_SKIP, nullptr, nullptr), 0);
  EXPECT_EQ(RARReadHeader(h, &header), ERAR_END_ARCHIVE);
  EXPECT_EQ(RARReadHeader(h, &header), ERAR_END_ARCHIVE);
  EXPECT_EQ(RARCloseArchive(h), 0);
  EXPECT_FALSE(Exists("dir"));
}

TEST_F(RarTest, EncryptedEntryIsUnknownFormat) {
  Entry secret = File("secret.bin", std::string(1000, 's'));
  secret.encrypted = true;
  RunResult run = RunArchive(Make("enc.rar", {File("open.txt", "o"), secret}));
  ASSERT_EQ(run.steps.size(), 2u);
  EXPECT_EQ(run.steps[0].process, 0);
  EXPECT_EQ(run.steps[1].process, ERAR_UNKNOWN_FORMAT);
  EXPECT_FALSE(Exists("secret.bin"));
}

// Archives from libarchive's test suite (see data/README.md).
TEST_F(RarTest, CompressedRar3Archive) {
  SKIP_WITHOUT_DECODER(29);
  RunResult run = RunArchive(RAR_TEST_DATA "/rar_compress_normal.rar");
  ASSERT_EQ(run.open_result, 0u);
  ASSERT_EQ(run.steps.size(), 6u);
  for (const Step& s : run.steps) {
    EXPECT_EQ(s.process, 0) << s.name;
    // A link's size is its target's length; the target is no file data and
    // is not handed to the data callback.
    EXPECT_EQ(s.data, s.name == "testlink" ? 0 : s.size) << s.name;
  }
  auto link = std::find_if(run.steps.begin(), run.steps.end(),
                           [](const Step& s) { return s.name == "testlink"; });
  ASSERT_NE(link, run.steps.end());
  EXPECT_EQ(link->size, std::string("LibarchiveAddingTest.html").size());
  std::string html = ReadFile("LibarchiveAddingTest.html");
  EXPECT_EQ(html.size(), 20111u);
  EXPECT_EQ(ReadFile("testdir/LibarchiveAddingTest.html"), html);
  EXPECT_EQ(ReadFile("testdir/test.txt"), "test text document\r\n");
  EXPECT_EQ(std::filesystem::read_symlink("testlink"), "LibarchiveAddingTest.html");
  EXPECT_TRUE(std::filesystem::is_directory("testemptydir"));
  EXPECT_EQ(run.last_header, ERAR_END_ARCHIVE);
}

// libarchive 3.6.2 unpacks this archive wrongly: the run is told so, and a
// libarchive that gets it right must give the stored CRC32.
TEST_F(RarTest, DecoderFaultIsNeverSilent) {
  SKIP_WITHOUT_DECODER(29);
  RunResult run = RunArchive(RAR_TEST_DATA "/rar_multi_lzss_blocks.rar");
  ASSERT_EQ(run.steps.size(), 1u);
  if (run.steps[0].process == 0) {
    std::string data = ReadFile(run.steps[0].name);
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())),
              0x6ba21570u);
  } else {
    EXPECT_EQ(run.steps[0].process, ERAR_BAD_DATA);
  }
  EXPECT_EQ(run.last_header, ERAR_END_ARCHIVE);
}

TEST_F(RarTest, EncryptedEntriesFromWinRar) {
  RunResult run = RunArchive(RAR_TEST_DATA "/rar_encryption_data.rar");
  ASSERT_EQ(run.open_result, 0u);
  ASSERT_EQ(run.steps.size(), 2u);
  EXPECT_EQ(run.steps[0].name, "foo.txt");
  EXPECT_EQ(run.steps[0].process, ERAR_UNKNOWN_FORMAT);
  EXPECT_EQ(run.steps[0].data, 0);
  EXPECT_FALSE(Exists("foo.txt"));
}

// The data of libarchive's RAR 5 test files: little-endian k*k - 3k + 1.
bool Rar5TestData(const std::string& data) {
  for (std::size_t i = 0; i + 4 <= data.size(); i += 4) {
    long long k = static_cast<long long>(i / 4) + 1;
    long long v = std::max(0LL, k * k - 3 * k + 1);
    auto* p = reinterpret_cast<const unsigned char*>(data.data() + i);
    if ((p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned>(p[3]) << 24) != static_cast<unsigned>(v))
      return false;
  }
  return true;
}

TEST_F(RarTest, CompressedSolidRar5Archive) {
  SKIP_WITHOUT_DECODER(50);
  RunResult run = RunArchive(RAR_TEST_DATA "/rar5_solid.rar");
  ASSERT_EQ(run.steps.size(), 7u);
  for (const Step& s : run.steps) {
    EXPECT_EQ(s.process, 0) << s.name;
    EXPECT_EQ(s.data, s.size) << s.name;
    EXPECT_EQ(ReadFile(s.name).size(), s.size);
  }
  EXPECT_EQ(run.last_header, ERAR_END_ARCHIVE);
  EXPECT_TRUE(Rar5TestData(ReadFile("test.bin")));
}

}  // namespace
}  // namespace rar_test
