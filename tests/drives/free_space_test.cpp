#include "platform/free_space.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace installer::platform {
namespace {

using test_support::MakeFolder;
using test_support::TempDir;
using test_support::TestMount;
using test_support::WriteFile;

TEST(FreeSpace, SmallTmpfsGivesItsSizeAndDropsBelowOneMegabyte) {
  TempDir dir;
  const std::string point = dir.path() + "/disk";
  MakeFolder(point);
  TestMount mount("tmpfs", "size=3m", "tmpfs", point);
  if (!mount.ok()) {
    GTEST_SKIP() << mount.error();
  }

  EXPECT_EQ(FreeBytes(point), std::optional<std::uint64_t>(3u * 1024 * 1024));
  EXPECT_EQ(FreeMegabytes(point), 3);  // 3145728 bytes: decimal megabytes, remainder dropped
  MakeFolder(point + "/sub");
  EXPECT_EQ(FreeMegabytes(point + "/sub"), 3);  // any path on the file system

  WriteFile(point + "/fill", 2300000);  // leaves about 840000 bytes
  const std::optional<std::uint64_t> left = FreeBytes(point);
  ASSERT_TRUE(left.has_value());
  EXPECT_GT(*left, 0u);
  EXPECT_LT(*left, 1000000u);
  EXPECT_EQ(FreeMegabytes(point), 0);
}

TEST(FreeSpace, UnknownGivesNothingAndZeroMegabytes) {
  TempDir dir;
  for (const std::string& path : {dir.path() + "/missing/folder", std::string()}) {
    EXPECT_EQ(FreeBytes(path), std::nullopt) << path;
    EXPECT_EQ(FreeMegabytes(path), 0) << path;
  }
}

}  // namespace
}  // namespace installer::platform
