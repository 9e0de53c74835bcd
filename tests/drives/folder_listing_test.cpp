#include "platform/folder_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system_error.h"
#include "test_support.h"

namespace installer::platform {
namespace {

using test_support::MakeFolder;
using test_support::TempDir;
using test_support::WriteFile;

class FolderListing : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"beta", "Alpha", "alpha", "Gamma", "_under", "10", "Zeta", ".hidden",
                             "with space", "ÄÖ"}) {
      MakeFolder(dir_.path() + "/" + name);
    }
    MakeFolder(dir_.path() + "/beta/inner");  // one level only
    WriteFile(dir_.path() + "/file.txt", 10);
    WriteFile(dir_.path() + "/Afile", 10);
    Link("beta", "linkdir");
    Link("nowhere", "broken");
    Link("file.txt", "linkfile");
    Link("beta", ".hiddenlink");
  }
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), (dir_.path() + "/" + name).c_str()), 0);
  }
  // "_" sorts before the letters once they are folded to lower case; bytes
  // above ASCII come last.
  const std::vector<std::string> expected_ = {"10",      "_under",     "Alpha", "alpha", "beta",
                                              "Gamma",   "linkdir",    "with space", "Zeta", "ÄÖ"};
  TempDir dir_;
};

TEST_F(FolderListing, FoldersOnlySortedWithoutRegardToCase) {
  int code = -1;
  EXPECT_EQ(ListSubfolders(dir_.path(), &code), expected_);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ListSubfolders(dir_.path() + "/", nullptr), expected_);
  EXPECT_EQ(ListSubfolders(dir_.path() + "/beta", &code), std::vector<std::string>{"inner"});
  EXPECT_EQ(ListSubfolders(dir_.path() + "/linkdir", &code), std::vector<std::string>{"inner"});
  EXPECT_EQ(ListSubfolders(dir_.path() + "/Gamma", &code), std::vector<std::string>{});
  EXPECT_EQ(code, 0);
}

TEST_F(FolderListing, RelativeNamesAreTakenInTheCurrentFolder) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir((dir_.path() + "/beta").c_str()), 0);
  int code = -1;
  const std::vector<std::string> here = ListSubfolders(".", &code);
  const std::vector<std::string> up = ListSubfolders("..", nullptr);
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(here, std::vector<std::string>{"inner"});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(up, expected_);
}

TEST_F(FolderListing, FolderThatCannotBeReadGivesErrorCode) {
  const struct {
    std::string path;
    int code;
  } cases[] = {
      {dir_.path() + "/missing", syserr::kFileNotFound},
      {dir_.path() + "/file.txt", syserr::kPathNotFound},
      {dir_.path() + "/broken", syserr::kFileNotFound},
      {"", syserr::kPathNotFound},
  };
  for (const auto& c : cases) {
    int code = 0;
    EXPECT_TRUE(ListSubfolders(c.path, &code).empty()) << c.path;
    EXPECT_EQ(code, c.code) << c.path;
  }
}

TEST_F(FolderListing, NoAccessGivesAccessDenied) {
  const std::string locked = dir_.path() + "/Alpha";
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0700), 0);
  // Root reads everything; the listing runs as nobody in a child process.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    int code = 0;
    const bool empty = ListSubfolders(locked, &code).empty();
    _exit(empty ? code : 101);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) {
    GTEST_SKIP() << "cannot run as an unprivileged user";
  }
  EXPECT_EQ(WEXITSTATUS(status), syserr::kAccessDenied);
}

TEST(FolderNameOrder, FoldsAsciiCaseAndBreaksTiesByBytes) {
  EXPECT_TRUE(FolderNameLess("apple", "Banana"));
  EXPECT_FALSE(FolderNameLess("Banana", "apple"));
  EXPECT_TRUE(FolderNameLess("ABC", "abc"));
  EXPECT_FALSE(FolderNameLess("abc", "ABC"));
  EXPECT_FALSE(FolderNameLess("same", "same"));
  EXPECT_TRUE(FolderNameLess("a", "aa"));
}

}  // namespace
}  // namespace installer::platform
