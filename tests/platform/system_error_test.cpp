// The translation of the system's errors, for a failure that met a path.
#include "platform/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/temp_folder.h"

namespace installer::syserr {
namespace {

using installer::testing::TempFolder;
using installer::testing::WriteFile;

TEST(SystemErrorTest, EnoentTellsMissingFileFromMissingFolder) {
  TempFolder folder;
  EXPECT_EQ(FromErrnoForPath(ENOENT, folder / "missing"), kFileNotFound);
  EXPECT_EQ(FromErrnoForPath(ENOENT, folder / "missing/"), kFileNotFound);
  EXPECT_EQ(FromErrnoForPath(ENOENT, folder / "missing/file"), kPathNotFound);
  EXPECT_EQ(FromErrnoForPath(ENOENT, folder / "a/b/c"), kPathNotFound);
  WriteFile(folder / "plain", "x");
  EXPECT_EQ(FromErrnoForPath(ENOENT, folder / "plain/file"), kPathNotFound);
  EXPECT_EQ(FromErrnoForPath(ENOENT, "bare-name"), kFileNotFound);
  EXPECT_EQ(FromErrnoForPath(ENOENT, "/missing-at-root"), kFileNotFound);
  EXPECT_EQ(FromErrnoForPath(ENOENT, ""), kPathNotFound);
}

TEST(SystemErrorTest, OtherErrorsAsFromErrno) {
  for (int error : {EACCES, EISDIR, ENOTDIR, EMFILE, EEXIST, ENOSPC, EIO, ENOMEDIUM}) {
    EXPECT_EQ(FromErrnoForPath(error, "/no/such/thing"), FromErrno(error)) << error;
  }
}

}  // namespace
}  // namespace installer::syserr
