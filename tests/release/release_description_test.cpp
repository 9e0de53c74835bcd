// The release description file, install.ini.
#include "release/release_description.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/failures.h"
#include "tests/support/temp_folder.h"

namespace installer {
namespace {

using testing::CurrentDirectoryGuard;
using testing::TempFolder;
using testing::WriteFile;

// Holds the fields with the main window's initial texts, and records the
// order in which they were set.
struct RecordingSink : ReleaseFieldSink {
  std::map<std::string, std::string> fields = {
      {"Title", "TITLEMAIN"},          {"Subtitle", "TITLESUB"},
      {"InfoFileName", "GROUP.nfo"},   {"DescriptionFileName", "file_id.diz"},
      {"DefaultFolderName", "Label7"}, {"ArchivePath", "Label8"},
      {"SourceDirectory", "Label9"},   {"RequiredMegabytes", "Label10"},
      {"RegistryFileName", "Edit1"},
  };
  std::vector<std::string> order;

  void Set(const std::string& field, const std::string& value) {
    fields[field] = value;
    order.push_back(field);
  }
  void SetTitle(const std::string& v) override { Set("Title", v); }
  void SetSubtitle(const std::string& v) override { Set("Subtitle", v); }
  void SetInfoFileName(const std::string& v) override { Set("InfoFileName", v); }
  void SetDescriptionFileName(const std::string& v) override { Set("DescriptionFileName", v); }
  void SetDefaultFolderName(const std::string& v) override { Set("DefaultFolderName", v); }
  void SetArchivePath(const std::string& v) override { Set("ArchivePath", v); }
  void SetSourceDirectory(const std::string& v) override { Set("SourceDirectory", v); }
  void SetRequiredMegabytes(const std::string& v) override { Set("RequiredMegabytes", v); }
  void SetRegistryFileName(const std::string& v) override { Set("RegistryFileName", v); }
};

const std::vector<std::string> kStepOrder = {
    "Title",       "Subtitle",        "InfoFileName",      "DescriptionFileName", "DefaultFolderName",
    "ArchivePath", "SourceDirectory", "RequiredMegabytes", "RegistryFileName"};

const std::string kExampleCrLf =
    "Example Suite 2.0\r\n"
    "Complete Edition, 3 volumes\r\n"
    "release.nfo\r\n"
    "file_id.diz\r\n"
    "ExampleSuite\r\n"
    "suite.rar\r\n"
    "120\r\n"
    "suite.reg\r\n";

class ReleaseDescriptionTest : public ::testing::Test {
 protected:
  // Writes install.ini into the temporary folder, makes it current and reads
  // the description with `start` as the start directory (the folder itself
  // when empty).
  void Read(const std::string& content, std::string start = "") {
    WriteFile(folder_ / "install.ini", content);
    ASSERT_EQ(chdir(folder_.path().c_str()), 0);
    ReadReleaseDescription(start.empty() ? folder_.path() : start, sink_);
  }

  TempFolder folder_;
  CurrentDirectoryGuard guard_;
  RecordingSink sink_;
};

TEST_F(ReleaseDescriptionTest, WorkedExample) {
  Read(kExampleCrLf);
  const std::string start = folder_.path();
  EXPECT_EQ(sink_.fields["Title"], "Example Suite 2.0");
  EXPECT_EQ(sink_.fields["Subtitle"], "Complete Edition, 3 volumes");
  EXPECT_EQ(sink_.fields["InfoFileName"], "release.nfo");
  EXPECT_EQ(sink_.fields["DescriptionFileName"], "file_id.diz");
  EXPECT_EQ(sink_.fields["DefaultFolderName"], "ExampleSuite");
  EXPECT_EQ(sink_.fields["SourceDirectory"], start + "/");
  EXPECT_EQ(sink_.fields["ArchivePath"], start + "/suite.rar");
  EXPECT_EQ(sink_.fields["RequiredMegabytes"], "120");
  EXPECT_EQ(sink_.fields["RegistryFileName"], "suite.reg");
  // Steps 2 to 9 in order: ArchivePath before SourceDirectory.
  EXPECT_EQ(sink_.order, kStepOrder);
}

TEST_F(ReleaseDescriptionTest, RootStartDirectoryGivesTwoSeparators) {
  Read(kExampleCrLf, "/");
  EXPECT_EQ(sink_.fields["SourceDirectory"], "//");
  EXPECT_EQ(sink_.fields["ArchivePath"], "//suite.rar");
}

TEST_F(ReleaseDescriptionTest, StartDirectoryEndingInSeparatorStillGetsOneMore) {
  Read(kExampleCrLf, "/media/cdrom/");
  EXPECT_EQ(sink_.fields["SourceDirectory"], "/media/cdrom//");
  EXPECT_EQ(sink_.fields["ArchivePath"], "/media/cdrom//suite.rar");
}

TEST_F(ReleaseDescriptionTest, LfOnlyFileIsOneTitleLine) {
  Read("Example Suite 2.0\nComplete Edition\nrelease.nfo\nfile_id.diz\nExampleSuite\nsuite.rar\n120\nsuite.reg\n",
       "/start");
  EXPECT_EQ(sink_.fields["Title"],
            "Example Suite 2.0\nComplete Edition\nrelease.nfo\nfile_id.diz\nExampleSuite\nsuite.rar\n120\nsuite.reg\n");
  for (const char* field : {"Subtitle", "InfoFileName", "DescriptionFileName", "DefaultFolderName",
                            "RequiredMegabytes", "RegistryFileName"}) {
    EXPECT_EQ(sink_.fields[field], "") << field;
  }
  EXPECT_EQ(sink_.fields["SourceDirectory"], "/start/");
  EXPECT_EQ(sink_.fields["ArchivePath"], "/start/");
  EXPECT_EQ(sink_.order, kStepOrder);
}

TEST_F(ReleaseDescriptionTest, SubAfterLineFourEndsTheData) {
  Read("Example Suite 2.0\r\nComplete Edition\r\nrelease.nfo\r\nfile_id.diz\r\n\x1a"
       "ExampleSuite\r\nsuite.rar\r\n120\r\nsuite.reg\r\n",
       "/start");
  EXPECT_EQ(sink_.fields["Title"], "Example Suite 2.0");
  EXPECT_EQ(sink_.fields["DescriptionFileName"], "file_id.diz");
  EXPECT_EQ(sink_.fields["DefaultFolderName"], "");
  EXPECT_EQ(sink_.fields["RequiredMegabytes"], "");
  EXPECT_EQ(sink_.fields["RegistryFileName"], "");
  EXPECT_EQ(sink_.fields["ArchivePath"], sink_.fields["SourceDirectory"]);
  EXPECT_EQ(sink_.fields["ArchivePath"], "/start/");
  EXPECT_EQ(sink_.order, kStepOrder);
}

TEST_F(ReleaseDescriptionTest, NulInALineCutsTheStoredValue) {
  using namespace std::string_literals;
  Read("Exam\0ple Suite\r\nSub\r\nrelease.nfo\r\nfile_id.diz\r\nExample\0Suite\r\n"
       "su\0ite.rar\r\n12\0"
       "0\r\n\0suite.reg\r\n"s,
       "/start");
  EXPECT_EQ(sink_.fields["Title"], "Exam");
  EXPECT_EQ(sink_.fields["Subtitle"], "Sub");
  EXPECT_EQ(sink_.fields["DefaultFolderName"], "Example");
  EXPECT_EQ(sink_.fields["ArchivePath"], "/start/su");
  EXPECT_EQ(sink_.fields["SourceDirectory"], "/start/");
  EXPECT_EQ(sink_.fields["RequiredMegabytes"], "12");
  EXPECT_EQ(sink_.fields["RegistryFileName"], "");
}

TEST_F(ReleaseDescriptionTest, FewerThanEightLinesLeaveTheRestEmpty) {
  Read("Example Suite 2.0\r\nComplete Edition\r\nrelease.nfo", "/start");
  EXPECT_EQ(sink_.fields["Title"], "Example Suite 2.0");
  EXPECT_EQ(sink_.fields["Subtitle"], "Complete Edition");
  EXPECT_EQ(sink_.fields["InfoFileName"], "release.nfo");
  EXPECT_EQ(sink_.fields["DescriptionFileName"], "");
  EXPECT_EQ(sink_.fields["DefaultFolderName"], "");
  EXPECT_EQ(sink_.fields["ArchivePath"], "/start/");
  EXPECT_EQ(sink_.fields["SourceDirectory"], "/start/");
  EXPECT_EQ(sink_.fields["RequiredMegabytes"], "");
  EXPECT_EQ(sink_.fields["RegistryFileName"], "");
  EXPECT_EQ(sink_.order, kStepOrder);
}

TEST_F(ReleaseDescriptionTest, EmptyFileGivesEmptyFields) {
  Read("", "/start");
  EXPECT_EQ(sink_.fields["Title"], "");
  EXPECT_EQ(sink_.fields["RegistryFileName"], "");
  EXPECT_EQ(sink_.fields["ArchivePath"], "/start/");
  EXPECT_EQ(sink_.order, kStepOrder);
}

TEST_F(ReleaseDescriptionTest, NinthAndFurtherLinesChangeNothing) {
  Read(kExampleCrLf + "ninth\r\ntenth\r\n", "/start");
  EXPECT_EQ(sink_.fields["RegistryFileName"], "suite.reg");
  EXPECT_EQ(sink_.fields["Title"], "Example Suite 2.0");
  EXPECT_EQ(sink_.order, kStepOrder);
}

TEST_F(ReleaseDescriptionTest, LeadingBlanksAndTrailingTabAreKept) {
  Read("  Example Suite 2.0\t\r\n \r\n", "/start");
  EXPECT_EQ(sink_.fields["Title"], "  Example Suite 2.0\t");
  EXPECT_EQ(sink_.fields["Subtitle"], " ");
}

TEST_F(ReleaseDescriptionTest, MissingFileRaisesFileNotFoundAndSetsNothing) {
  ASSERT_EQ(chdir(folder_.path().c_str()), 0);
  try {
    ReadReleaseDescription(folder_.path(), sink_);
    FAIL() << "no failure";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), 2);
    EXPECT_EQ(e.Message(), "File not found");
  }
  EXPECT_TRUE(sink_.order.empty());
  EXPECT_EQ(sink_.fields["Title"], "TITLEMAIN");
  EXPECT_EQ(sink_.fields["RegistryFileName"], "Edit1");
}

TEST_F(ReleaseDescriptionTest, FolderNamedInstallIniIsFileAccessDenied) {
  std::filesystem::create_directory(folder_ / "install.ini");
  ASSERT_EQ(chdir(folder_.path().c_str()), 0);
  try {
    ReadReleaseDescription(folder_.path(), sink_);
    FAIL() << "no failure";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), 5);
    EXPECT_EQ(e.Message(), "File access denied");
  }
  EXPECT_TRUE(sink_.order.empty());
}

TEST_F(ReleaseDescriptionTest, ReadFailureSetsNoFurtherField) {
  // install.ini as a link to /proc/self/mem: it opens, and its first read fails.
  std::error_code error;
  std::filesystem::create_symlink("/proc/self/mem", folder_ / "install.ini", error);
  ASSERT_FALSE(error);
  ASSERT_EQ(chdir(folder_.path().c_str()), 0);
  try {
    ReadReleaseDescription(folder_.path(), sink_);
    FAIL() << "no failure";
  } catch (const EInOutError& e) {
    if (e.ErrorCode() == 5 || e.ErrorCode() == 2) GTEST_SKIP() << "/proc/self/mem cannot be opened";
    EXPECT_EQ(e.ErrorCode(), 30);
  }
  EXPECT_TRUE(sink_.order.empty());
  EXPECT_EQ(sink_.fields["Title"], "TITLEMAIN");
}

}  // namespace
}  // namespace installer
