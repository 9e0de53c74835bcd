// Finding a program and starting it detached (the registry import).
#include "platform/launch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/temp_folder.h"

namespace installer::platform {
namespace {

using installer::testing::CurrentDirectoryGuard;
using installer::testing::TempFolder;
using installer::testing::WriteFile;

// Waits, at most about ten seconds, for `path` to hold a complete text
// (the writer ends it with a "#" marker) and returns it without the marker.
std::string WaitForText(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::stringstream text;
      text << in.rdbuf();
      std::string s = text.str();
      if (!s.empty() && s.back() == '#') {
        s.pop_back();
        return s;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "<timeout>";
}

TEST(FindProgramTest, FindsOnPathAndRefusesTheRest) {
  const std::string sh = FindProgram("sh");
  ASSERT_FALSE(sh.empty());
  EXPECT_EQ(sh.front(), '/');
  EXPECT_EQ(access(sh.c_str(), X_OK), 0);
  EXPECT_EQ(FindProgram("installer-no-such-program"), "");
  EXPECT_EQ(FindProgram(""), "");
  EXPECT_EQ(FindProgram("/bin/sh"), "/bin/sh");
  EXPECT_EQ(FindProgram("/etc/hostname-not-there"), "");
}

TEST(FindProgramTest, SkipsNonExecutableFilesAndFolders) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "one/tool");          // a folder named tool
  std::filesystem::create_directories(folder / "two");
  WriteFile(folder / "two/tool", "#!/bin/sh\n");                    // not executable
  std::filesystem::create_directories(folder / "three");
  WriteFile(folder / "three/tool", "#!/bin/sh\n");
  ASSERT_EQ(chmod((folder / "three/tool").c_str(), 0755), 0);
  const char* old = getenv("PATH");
  const std::string saved = old ? old : "";
  setenv("PATH", (folder / "one" + ":" + folder / "two" + ":" + folder / "three").c_str(), 1);
  const std::string found = FindProgram("tool");
  setenv("PATH", saved.c_str(), 1);
  // "two/tool" has no execute bit at all, so even root may not execute it.
  EXPECT_EQ(found, folder / "three/tool");
}

TEST(FindProgramTest, RelativePathIsMadeAbsolute) {
  TempFolder folder;
  CurrentDirectoryGuard guard;
  WriteFile(folder / "tool", "#!/bin/sh\n");
  ASSERT_EQ(chmod((folder / "tool").c_str(), 0755), 0);
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  EXPECT_EQ(FindProgram("./tool"), folder.path() + "/./tool");
}

TEST(StartDetachedTest, StartsInTheWorkingDirectoryWithTheArgumentUnquoted) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "start");
  const std::string out = folder / "out.txt";
  // $PWD and the one argument, each on a line, then the marker.
  const std::string script = "printf '%s\\n%s\\n%s#' \"$(pwd)\" \"$#\" \"$1\" > '" + out + "'";
  ASSERT_TRUE(StartDetached(FindProgram("sh"), {"-c", script, "sh", "my suite *.reg"}, folder / "start"));
  EXPECT_EQ(WaitForText(out), folder / "start" + "\n1\nmy suite *.reg");
}

TEST(StartDetachedTest, BareNameAndEmptyWorkingDirectoryMeanSearchAndCurrentDirectory) {
  TempFolder folder;
  CurrentDirectoryGuard guard;
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  ASSERT_TRUE(StartDetached("sh", {"-c", "pwd > pwd.txt; printf '#' >> pwd.txt"}, ""));
  EXPECT_EQ(WaitForText(folder / "pwd.txt"), folder.path() + "\n");
}

TEST(StartDetachedTest, RunsDetachedWithNullInputAndOutput) {
  TempFolder folder;
  const std::string out = folder / "detached.txt";
  // The new process's session and the targets of its standard descriptors.
  // The shell looks at its own descriptors first, before it opens any.
  const std::string script =
      "set -- /proc/$$/fd/*; n=; for f; do if [ -e \"$f\" ]; then n=\"$n ${f##*/}\"; fi; done; "
      "s=$(cut -d' ' -f6 /proc/$$/stat); "
      "i=$(readlink /proc/$$/fd/0); o=$(readlink /proc/$$/fd/1); "
      "printf '%s\\n%s\\n%s\\n%s#' \"$s\" \"$i\" \"$o\" \"$n\" > '" + out + "'";
  // A descriptor of ours without close-on-exec, which must not reach the program.
  const int ours = open("/dev/null", O_RDONLY);
  ASSERT_GE(ours, 0);
  const bool started = StartDetached("/bin/sh", {"-c", script}, folder.path());
  close(ours);
  ASSERT_TRUE(started);
  const std::string text = WaitForText(out);
  std::istringstream lines(text);
  std::string sid, in, stdout_target, count;
  std::getline(lines, sid);
  std::getline(lines, in);
  std::getline(lines, stdout_target);
  std::getline(lines, count);
  EXPECT_EQ(in, "/dev/null");
  EXPECT_EQ(stdout_target, "/dev/null");
  // Only 0, 1 and 2 are open in the shell (no descriptor of ours leaked).
  // (The descriptor with which the shell read /proc/$$/fd is closed again
  // by the time the entries are tested.)
  EXPECT_EQ(count, " 0 1 2") << text;
  // A session of its own.
  EXPECT_NE(std::stol(sid), static_cast<long>(getsid(0))) << text;
}

TEST(StartDetachedTest, LeavesNoChildBehindAndDoesNotWait) {
  TempFolder folder;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(StartDetached("/bin/sh", {"-c", "sleep 2; printf '#' > done.txt"}, folder.path()));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(1500));
  // The intermediate process is reaped and the program is not our child.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_EQ(WaitForText(folder / "done.txt"), "");
}

TEST(StartDetachedTest, ReportsWhatCannotBeStarted) {
  TempFolder folder;
  EXPECT_FALSE(StartDetached("installer-no-such-program", {}, ""));
  EXPECT_FALSE(StartDetached(folder / "missing", {}, ""));
  WriteFile(folder / "not-executable", "#!/bin/sh\n");
  ASSERT_EQ(chmod((folder / "not-executable").c_str(), 0644), 0);
  EXPECT_FALSE(StartDetached(folder / "not-executable", {}, ""));
  EXPECT_FALSE(StartDetached("/bin/sh", {"-c", "true"}, folder / "no-such-folder"));
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace installer::platform
