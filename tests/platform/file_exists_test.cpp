// The file-existence test.
#include "platform/file_exists.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"

namespace installer::platform {
namespace {

using installer::testing::CurrentDirectoryGuard;
using installer::testing::TempFolder;
using installer::testing::WriteFile;

std::time_t LocalTime(int year, int month, int day, int hour) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

void SetMtime(const std::string& path, std::time_t when) {
  utimbuf times{when, when};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

class FileExistsTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  CurrentDirectoryGuard guard_;
};

TEST_F(FileExistsTest, EmptyNameIsMissing) { EXPECT_FALSE(FileExists("")); }

TEST_F(FileExistsTest, OrdinaryFileAbsoluteAndRelative) {
  WriteFile(folder_ / "suite.reg", "REGEDIT4\r\n");
  EXPECT_TRUE(FileExists(folder_ / "suite.reg"));
  ASSERT_EQ(chdir(folder_.path().c_str()), 0);
  EXPECT_TRUE(FileExists("suite.reg"));
  EXPECT_TRUE(FileExists("./suite.reg"));
  EXPECT_FALSE(FileExists("other.reg"));
  EXPECT_FALSE(FileExists(folder_ / "missing/suite.reg"));
}

TEST_F(FileExistsTest, FolderIsMissing) {
  std::filesystem::create_directory(folder_ / "suite.reg");
  EXPECT_FALSE(FileExists(folder_ / "suite.reg"));
  EXPECT_FALSE(FileExists(folder_.path()));
  EXPECT_FALSE(FileExists("/"));
}

TEST_F(FileExistsTest, NameEndingInSeparatorIsMissing) {
  WriteFile(folder_ / "suite.reg", "x");
  EXPECT_FALSE(FileExists(folder_ / "suite.reg/"));
  EXPECT_FALSE(FileExists(folder_.path() + "/"));
}

TEST_F(FileExistsTest, NameWithABlank) {
  WriteFile(folder_ / "my suite.reg", "x");
  ASSERT_EQ(chdir(folder_.path().c_str()), 0);
  EXPECT_TRUE(FileExists("my suite.reg"));
  EXPECT_FALSE(FileExists("my"));
}

TEST_F(FileExistsTest, LastChangeTimeOutsideTheDosRangeIsMissing) {
  const std::string path = folder_ / "suite.reg";
  WriteFile(path, "x");
  SetMtime(path, 0);  // 1970 (1969 west of Greenwich)
  EXPECT_FALSE(FileExists(path));
  SetMtime(path, LocalTime(1979, 12, 31, 12));
  EXPECT_FALSE(FileExists(path));
  SetMtime(path, LocalTime(1980, 1, 1, 12));
  EXPECT_TRUE(FileExists(path));
  SetMtime(path, LocalTime(2107, 12, 31, 12));
  EXPECT_TRUE(FileExists(path));
  SetMtime(path, LocalTime(2108, 1, 1, 12));
  EXPECT_FALSE(FileExists(path));
  SetMtime(path, LocalTime(2200, 6, 1, 12));
  EXPECT_FALSE(FileExists(path));
}

TEST_F(FileExistsTest, AsteriskPatternFindsAFile) {
  WriteFile(folder_ / "suite.reg", "x");
  WriteFile(folder_ / "readme.txt", "x");
  ASSERT_EQ(chdir(folder_.path().c_str()), 0);
  EXPECT_TRUE(FileExists("*.reg"));
  EXPECT_TRUE(FileExists(folder_ / "*.reg"));
  EXPECT_TRUE(FileExists("s?ite.reg"));
  EXPECT_TRUE(FileExists("suite.*"));
  EXPECT_TRUE(FileExists("*ite*"));
  EXPECT_FALSE(FileExists("*.ini"));
  EXPECT_FALSE(FileExists("?.reg"));
}

TEST_F(FileExistsTest, PatternWhoseOnlyMatchIsAFolderOrOld) {
  std::filesystem::create_directory(folder_ / "folder.reg");
  EXPECT_FALSE(FileExists(folder_ / "*.reg"));
  WriteFile(folder_ / "old.ini", "x");
  SetMtime(folder_ / "old.ini", 0);
  EXPECT_FALSE(FileExists(folder_ / "*.ini"));
}

TEST_F(FileExistsTest, TheFirstEntryInDirectoryOrderDecides) {
  // A folder and a file that both match: the one readdir() gives first decides.
  std::filesystem::create_directory(folder_ / "a.reg");
  WriteFile(folder_ / "b.reg", "x");
  std::string first;
  DIR* dir = opendir(folder_.path().c_str());
  ASSERT_NE(dir, nullptr);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "a.reg" || name == "b.reg") {
      first = name;
      break;
    }
  }
  closedir(dir);
  EXPECT_EQ(FileExists(folder_ / "?.reg"), first == "b.reg");
}

TEST_F(FileExistsTest, BracketIsNoWildcard) {
  WriteFile(folder_ / "a1.reg", "x");
  EXPECT_FALSE(FileExists(folder_ / "a[1].reg"));
  EXPECT_FALSE(FileExists(folder_ / "a[0-9].reg"));
  WriteFile(folder_ / "b[1].reg", "x");
  EXPECT_TRUE(FileExists(folder_ / "b[1].reg"));
  EXPECT_TRUE(FileExists(folder_ / "b[1]*"));
}

TEST_F(FileExistsTest, WildcardInAFolderComponentFindsNothing) {
  std::filesystem::create_directory(folder_ / "sub");
  WriteFile(folder_ / "sub/suite.reg", "x");
  EXPECT_TRUE(FileExists(folder_ / "sub/suite.reg"));
  EXPECT_FALSE(FileExists(folder_ / "s*/suite.reg"));
  EXPECT_FALSE(FileExists(folder_ / "su?/suite.reg"));
}

TEST_F(FileExistsTest, SymbolicLinksAreFollowed) {
  WriteFile(folder_ / "target.reg", "x");
  std::filesystem::create_directory(folder_ / "dir");
  std::filesystem::create_symlink(folder_ / "target.reg", folder_ / "link.reg");
  std::filesystem::create_symlink(folder_ / "dir", folder_ / "dirlink.reg");
  std::filesystem::create_symlink(folder_ / "gone", folder_ / "dangling.reg");
  EXPECT_TRUE(FileExists(folder_ / "link.reg"));
  EXPECT_FALSE(FileExists(folder_ / "dirlink.reg"));
  EXPECT_FALSE(FileExists(folder_ / "dangling.reg"));
}

TEST(WildcardTest, Matching) {
  EXPECT_TRUE(MatchesWildcard("*", ""));
  EXPECT_TRUE(MatchesWildcard("*", "anything"));
  EXPECT_TRUE(MatchesWildcard("*.reg", ".reg"));
  EXPECT_TRUE(MatchesWildcard("*.reg", "a.b.reg"));
  EXPECT_FALSE(MatchesWildcard("*.reg", "a.reg.bak"));
  EXPECT_TRUE(MatchesWildcard("a*b*c", "aXbYbZc"));
  EXPECT_FALSE(MatchesWildcard("a*b*c", "aXbYbZ"));
  EXPECT_TRUE(MatchesWildcard("??", ".."));
  EXPECT_FALSE(MatchesWildcard("?", ""));
  EXPECT_TRUE(MatchesWildcard("[a]", "[a]"));
  EXPECT_FALSE(MatchesWildcard("[a]", "a"));
  EXPECT_FALSE(MatchesWildcard("A.REG", "a.reg"));
  EXPECT_TRUE(MatchesWildcard("**x", "x"));
}

}  // namespace
}  // namespace installer::platform
