// The current directory, folder creation and the per-drive folder memory.
#include "platform/directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/system_error.h"
#include "tests/support/temp_folder.h"

namespace installer::platform {
namespace {

using installer::testing::CurrentDirectoryGuard;
using installer::testing::TempFolder;
using installer::testing::WriteFile;

dev_t DeviceOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return static_cast<dev_t>(-1);
  return st.st_dev;
}

// The mount point of the file system that holds `path`: the highest folder
// above it on the same device.
std::string MountRootOf(std::string path) {
  const dev_t device = DeviceOf(path);
  while (path != "/") {
    const std::string parent = std::filesystem::path(path).parent_path().string();
    if (DeviceOf(parent) != device) break;
    path = parent;
  }
  return path;
}

TEST(DirectoryTest, CurrentDirectoryIsAbsoluteWithoutFinalSeparator) {
  TempFolder folder;
  CurrentDirectoryGuard guard;
  ASSERT_EQ(ChangeDirectory(folder.path() + "/"), 0);
  EXPECT_EQ(CurrentDirectory(), folder.path());
  ASSERT_EQ(ChangeDirectory("/"), 0);
  EXPECT_EQ(CurrentDirectory(), "/");
}

TEST(DirectoryTest, ChangeDirectoryRelativeAndUp) {
  TempFolder folder;
  CurrentDirectoryGuard guard;
  std::filesystem::create_directories(folder / "a/b");
  ASSERT_EQ(ChangeDirectory(folder.path()), 0);
  ASSERT_EQ(ChangeDirectory("a/b"), 0);
  EXPECT_EQ(CurrentDirectory(), folder / "a/b");
  ASSERT_EQ(ChangeDirectory(".."), 0);
  EXPECT_EQ(CurrentDirectory(), folder / "a");
}

TEST(DirectoryTest, ChangeDirectoryFailureCodes) {
  TempFolder folder;
  CurrentDirectoryGuard guard;
  ASSERT_EQ(ChangeDirectory(folder.path()), 0);
  // A folder that does not exist: "File not found".
  EXPECT_EQ(ChangeDirectory(folder / "missing"), syserr::kFileNotFound);
  // Its parent missing too: "Invalid filename" (Windows' path-not-found).
  EXPECT_EQ(ChangeDirectory(folder / "missing/deeper"), syserr::kPathNotFound);
  // A file: Windows reports ERROR_DIRECTORY, 267 ("The directory name is
  // invalid"), the code cmd's "cd" shows for a file; a path through a file
  // is Windows' path-not-found, 3.
  WriteFile(folder / "plain.txt", "x");
  EXPECT_EQ(ChangeDirectory(folder / "plain.txt"), syserr::kDirectoryNameInvalid);
  EXPECT_EQ(ChangeDirectory(folder / "plain.txt/deeper"), syserr::kPathNotFound);
  // A failed change leaves the current directory where it was.
  EXPECT_EQ(CurrentDirectory(), folder.path());
}

TEST(DirectoryTest, CreateDirectory) {
  TempFolder folder;
  EXPECT_EQ(CreateDirectory(folder / "new"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(folder / "new"));
  EXPECT_EQ(CreateDirectory(folder / "new"), syserr::kAlreadyExists);
  WriteFile(folder / "file", "x");
  EXPECT_EQ(CreateDirectory(folder / "file"), syserr::kAlreadyExists);
  EXPECT_EQ(CreateDirectory(folder / "missing/new"), syserr::kPathNotFound);
  EXPECT_EQ(CreateDirectory(""), syserr::kPathNotFound);
}

TEST(DirectoryTest, CreateDirectoryUsesTheUmask) {
  TempFolder folder;
  const mode_t old = umask(027);
  const int result = CreateDirectory(folder / "masked");
  umask(old);
  ASSERT_EQ(result, 0);
  struct stat st {};
  ASSERT_EQ(stat((folder / "masked").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
}

TEST(DirectoryTest, FolderToEnterOnDriveRemembersTheLastFolderPerFileSystem) {
  // Two file systems: the temporary folder's and /dev/shm (a tmpfs).
  TempFolder here;
  if (DeviceOf("/dev/shm") == static_cast<dev_t>(-1) || DeviceOf("/dev/shm") == DeviceOf(here.path()) ||
      access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no writable second file system at /dev/shm";
  }
  char other_pattern[] = "/dev/shm/installer-test-XXXXXX";
  ASSERT_NE(mkdtemp(other_pattern), nullptr);
  const std::string other = std::filesystem::canonical(other_pattern).string();
  CurrentDirectoryGuard guard;

  const std::string here_root = MountRootOf(here.path());
  const std::string other_root = MountRootOf(other);
  std::filesystem::create_directories(here / "a/b");

  ASSERT_EQ(ChangeDirectory(here / "a/b"), 0);
  // The drive of the current directory: the current directory itself.
  EXPECT_EQ(FolderToEnterOnDrive(here_root), here / "a/b");

  ASSERT_EQ(ChangeDirectory(other), 0);
  EXPECT_EQ(FolderToEnterOnDrive(other_root), other);
  // The other drive remembers the folder last current on it.
  EXPECT_EQ(FolderToEnterOnDrive(here_root), here / "a/b");

  // Moving on that drive updates its memory.
  ASSERT_EQ(ChangeDirectory(here / "a"), 0);
  ASSERT_EQ(ChangeDirectory(other), 0);
  EXPECT_EQ(FolderToEnterOnDrive(here_root), here / "a");

  // A remembered folder that is gone: the drive's root.
  std::filesystem::remove_all(here / "a");
  EXPECT_EQ(FolderToEnterOnDrive(here_root), here_root);

  // A remembered folder that is not below the root asked for: the root.
  ASSERT_EQ(ChangeDirectory(here.path()), 0);
  ASSERT_EQ(ChangeDirectory(other), 0);
  std::filesystem::create_directories(here / "elsewhere");
  EXPECT_EQ(FolderToEnterOnDrive(here / "elsewhere"), here / "elsewhere");

  // The remembered folder replaced by a file: the root.
  ASSERT_EQ(ChangeDirectory(here / "elsewhere"), 0);
  ASSERT_EQ(ChangeDirectory(other), 0);
  std::filesystem::remove(here / "elsewhere");
  WriteFile(here / "elsewhere", "x");
  EXPECT_EQ(FolderToEnterOnDrive(here_root), here_root);

  ASSERT_EQ(ChangeDirectory("/"), 0);
  std::filesystem::remove_all(other);
}

TEST(DirectoryTest, FolderToEnterOnAnUnvisitedDriveIsItsRoot) {
  if (DeviceOf("/proc") == DeviceOf("/")) GTEST_SKIP() << "/proc is not a file system of its own";
  CurrentDirectoryGuard guard;
  ASSERT_EQ(ChangeDirectory("/"), 0);
  EXPECT_EQ(FolderToEnterOnDrive("/proc"), "/proc");
  // A drive root that does not exist is given back as it is.
  EXPECT_EQ(FolderToEnterOnDrive("/no/such/drive"), "/no/such/drive");
}

}  // namespace
}  // namespace installer::platform
