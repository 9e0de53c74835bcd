// Text line reading.
#include "release/text_line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/failures.h"
#include "tests/support/temp_folder.h"

namespace installer {
namespace {

using testing::CurrentDirectoryGuard;
using testing::TempFolder;
using testing::WriteFile;

const std::string CR = "\r";
const std::string LF = "\n";
const std::string SUB = "\x1a";
const std::string A = "A text";
const std::string B = "B text";

// The reader that asks AtEnd before every ReadLine (the viewer's way).
std::vector<std::string> ReadAllLines(const std::string& path) {
  TextLineReader reader;
  reader.Open(path);
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
  reader.Close();
  return lines;
}

// The reader that reads a fixed number of lines (the release description's way).
std::vector<std::string> ReadLines(const std::string& path, int count) {
  TextLineReader reader;
  reader.Open(path);
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back(reader.ReadLine());
  reader.Close();
  return lines;
}

int OpenFailureCode(const std::string& name) {
  TextLineReader reader;
  try {
    reader.Open(name);
  } catch (const EInOutError& e) {
    return e.ErrorCode();
  }
  return 0;
}

std::string OpenFailureMessage(const std::string& name) {
  TextLineReader reader;
  try {
    reader.Open(name);
  } catch (const EInOutError& e) {
    return e.Message();
  }
  return "";
}

int OpenDescriptorCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

struct TableRow {
  const char* description;
  std::string content;
  std::vector<std::string> lines;
};

// The line rules, case by case.
TEST(TextLineReaderTest, LineTableOfPart13) {
  const std::vector<TableRow> table = {
      {"A CR LF B CR LF", A + CR + LF + B + CR + LF, {A, B}},
      {"A CR LF B", A + CR + LF + B, {A, B}},
      {"A CR B", A + CR + B, {A, B}},
      {"A LF B CR LF", A + LF + B + CR + LF, {A + LF + B}},
      {"A CR CR LF B", A + CR + CR + LF + B, {A, "", B}},
      {"A CR LF CR LF", A + CR + LF + CR + LF, {A, ""}},
      {"A CR LF LF B", A + CR + LF + LF + B, {A, LF + B}},
      {"A LF CR B", A + LF + CR + B, {A + LF, B}},
      {"A CR LF SUB B CR LF", A + CR + LF + SUB + B + CR + LF, {A}},
      {"A SUB B", A + SUB + B, {A}},
      {"SUB A", SUB + A, {}},
      {"CR LF", CR + LF, {""}},
      {"an empty file", "", {}},
      // Further rows that follow from the rules.
      {"A CR CR B", A + CR + CR + B, {A, "", B}},
      {"A CR LF (last line end)", A + CR + LF, {A}},
      {"A LF", A + LF, {A + LF}},
      {"LF alone", LF, {LF}},
      {"A CR SUB", A + CR + SUB, {A}},
      {"A CR LF SUB", A + CR + LF + SUB, {A}},
  };
  TempFolder folder;
  const std::string path = folder / "table.txt";
  for (const TableRow& row : table) {
    SCOPED_TRACE(row.description);
    WriteFile(path, row.content);
    EXPECT_EQ(ReadAllLines(path), row.lines);

    const int extra = 3;
    std::vector<std::string> fixed = row.lines;
    fixed.insert(fixed.end(), extra, std::string());
    EXPECT_EQ(ReadLines(path, static_cast<int>(row.lines.size()) + extra), fixed);
  }
}

TEST(TextLineReaderTest, ThousandByteLineWithoutLineEndIsOneLine) {
  TempFolder folder;
  std::string line;
  for (int i = 0; i < 1000; ++i) line += static_cast<char>('a' + i % 26);
  WriteFile(folder / "long.txt", line);
  EXPECT_EQ(ReadAllLines(folder / "long.txt"), std::vector<std::string>{line});
}

TEST(TextLineReaderTest, LinesLongerThanTheBlockAndLineEndsAcrossBlocks) {
  TempFolder folder;
  const std::size_t block = TextLineReader::kBlockSize;
  std::string first(3 * block + 17, 'x');
  for (std::size_t i = 0; i < first.size(); i += 97) first[i] = static_cast<char>('A' + i % 26);
  // The second line ends with a CR as the last byte of a block and its LF as
  // the first byte of the next one.
  const std::size_t used = first.size() + 2;
  const std::size_t to_block_end = block - used % block;
  const std::string second(to_block_end - 1, 'y');
  const std::string third = "z";
  std::string content = first + CR + LF + second + CR + LF + third + CR;
  ASSERT_EQ((first.size() + 2 + second.size() + 1) % block, 0u);
  // A fourth line whose SUB is the first byte of a block.
  const std::string fourth(block - 3, 'w');  // LF, third and CR, then fourth fill the block
  content += fourth + SUB + "never";
  ASSERT_EQ((content.size() - 6) % block, 0u);
  WriteFile(folder / "big.txt", content);
  EXPECT_EQ(ReadAllLines(folder / "big.txt"), (std::vector<std::string>{first, second, third, fourth}));
  EXPECT_EQ(ReadLines(folder / "big.txt", 6),
            (std::vector<std::string>{first, second, third, fourth, "", ""}));
}

TEST(TextLineReaderTest, BlanksTabsHighBytesNulAndLfAreKept) {
  TempFolder folder;
  std::string art = "  \t lead and trail \t  ";
  std::string high;
  for (int b = 128; b <= 255; ++b) high += static_cast<char>(b);
  const std::string with_nul = std::string("before") + '\0' + "after" + LF;
  WriteFile(folder / "art.nfo", art + CR + LF + high + CR + LF + with_nul);
  EXPECT_EQ(ReadAllLines(folder / "art.nfo"), (std::vector<std::string>{art, high, with_nul}));
}

TEST(TextLineReaderTest, ReadingPastTheEndGivesEmptyLinesForEver) {
  TempFolder folder;
  WriteFile(folder / "one.txt", A + SUB + B);
  TextLineReader reader;
  reader.Open(folder / "one.txt");
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadLine(), A);
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.ReadLine(), "");
  }
  reader.Close();
}

TEST(TextLineReaderTest, FolderIsFileAccessDenied) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "install.ini");
  EXPECT_EQ(OpenFailureCode(folder / "install.ini"), 5);
  EXPECT_EQ(OpenFailureMessage(folder / "install.ini"), "File access denied");
  EXPECT_EQ(OpenFailureCode(folder.path()), 5);
}

TEST(TextLineReaderTest, MissingFileIsFileNotFound) {
  TempFolder folder;
  EXPECT_EQ(OpenFailureCode(folder / "missing.txt"), 2);
  EXPECT_EQ(OpenFailureMessage(folder / "missing.txt"), "File not found");
}

TEST(TextLineReaderTest, MissingFolderIsCode3) {
  TempFolder folder;
  EXPECT_EQ(OpenFailureCode(folder / "no-such-folder/file.txt"), 3);
  EXPECT_EQ(OpenFailureMessage(folder / "no-such-folder/file.txt"), "Invalid filename");
  // A file standing where a folder should be.
  WriteFile(folder / "plain", "x");
  EXPECT_EQ(OpenFailureCode(folder / "plain/file.txt"), 3);
}

TEST(TextLineReaderTest, NameWithoutFolderIsLookedUpInTheCurrentDirectory) {
  TempFolder folder;
  CurrentDirectoryGuard guard;
  WriteFile(folder / "here.txt", "here" + CR + LF);
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  EXPECT_EQ(ReadAllLines("here.txt"), std::vector<std::string>{"here"});
  EXPECT_EQ(OpenFailureCode("not-here.txt"), 2);
}

TEST(TextLineReaderTest, NameIsCutAt259Characters) {
  TempFolder folder;
  CurrentDirectoryGuard guard;
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  const std::string dir(200, 'd');
  const std::string file(58, 'f');
  const std::string name = dir + "/" + file;  // 259 bytes
  ASSERT_EQ(name.size(), 259u);
  std::filesystem::create_directory(dir);
  WriteFile(name, "cut" + CR + LF);
  EXPECT_EQ(ReadAllLines(name + "-and-more-that-is-cut-away"), std::vector<std::string>{"cut"});
  // The 259 first characters of a longer name name a file that does not exist.
  const std::string other = dir + "/" + std::string(57, 'f') + "g" + "tail";
  EXPECT_EQ(OpenFailureCode(other), 2);
}

// Opens `path` as the unprivileged user 65534 in a child process. The child's
// exit status is the failure code (0 for success, 200 when the user could not
// be taken on).
int OpenAsNobody(const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(200);
    TextLineReader reader;
    try {
      reader.Open(path);
      reader.ReadLine();
      reader.Close();
    } catch (const EInOutError& e) {
      _exit(e.ErrorCode() & 0xff);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TextLineReaderTest, AccessDeniedIsCode5) {
  TempFolder folder;
  std::filesystem::permissions(folder.path(), std::filesystem::perms::all & ~std::filesystem::perms::others_write &
                                                  ~std::filesystem::perms::group_write);
  WriteFile(folder / "secret.txt", "secret");
  WriteFile(folder / "open.txt", "open");
  ASSERT_EQ(chmod((folder / "secret.txt").c_str(), 0600), 0);
  ASSERT_EQ(chmod((folder / "open.txt").c_str(), 0644), 0);
  if (geteuid() != 0) {  // an ordinary user: a file without read permission
    ASSERT_EQ(chmod((folder / "secret.txt").c_str(), 0), 0);
    EXPECT_EQ(OpenFailureCode(folder / "secret.txt"), 5);
    EXPECT_EQ(OpenFailureMessage(folder / "secret.txt"), "File access denied");
    return;
  }
  // Running as root, who may read anything: the open runs as user 65534.
  const int readable = OpenAsNobody(folder / "open.txt");
  if (readable == 200) GTEST_SKIP() << "cannot take on user 65534 (no CAP_SETUID)";
  if (readable == 5) GTEST_SKIP() << "user 65534 cannot reach the temporary folder " << folder.path();
  ASSERT_EQ(readable, 0);
  EXPECT_EQ(OpenAsNobody(folder / "secret.txt"), 5);
}

TEST(TextLineReaderTest, ReadFailureRaisesAndDeliversNoLine) {
  // Reading /proc/self/mem from offset 0 (an unmapped address) fails with EIO.
  TextLineReader reader;
  try {
    reader.Open("/proc/self/mem");
  } catch (const EInOutError& e) {
    GTEST_SKIP() << "/proc/self/mem cannot be opened: " << e.Message();
  }
  try {
    reader.ReadLine();
    FAIL() << "no read failure";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), 30);
    EXPECT_EQ(e.Message(), "I/O error 30");
  }
  EXPECT_THROW(reader.AtEnd(), EInOutError);
  reader.Close();
}

TEST(TextLineReaderTest, OperationsOnAClosedReaderFail) {
  TextLineReader reader;
  try {
    reader.ReadLine();
    FAIL() << "no failure";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), TextLineReader::kFileNotOpen);
  }
  EXPECT_THROW(reader.AtEnd(), EInOutError);
  EXPECT_THROW(reader.Close(), EInOutError);
}

TEST(TextLineReaderTest, ReopeningStartsAtTheFirstByte) {
  TempFolder folder;
  WriteFile(folder / "a.txt", A + SUB);
  WriteFile(folder / "b.txt", B + CR + LF + A);
  TextLineReader reader;
  reader.Open(folder / "a.txt");
  EXPECT_EQ(reader.ReadLine(), A);
  EXPECT_TRUE(reader.AtEnd());
  reader.Open(folder / "b.txt");
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadLine(), B);
  EXPECT_EQ(reader.ReadLine(), A);
  EXPECT_TRUE(reader.AtEnd());
  reader.Close();
  EXPECT_FALSE(reader.IsOpen());
}

TEST(TextLineReaderTest, DestructorAndCloseReleaseTheFile) {
  TempFolder folder;
  WriteFile(folder / "a.txt", A);
  const int before = OpenDescriptorCount();
  {
    TextLineReader reader;
    reader.Open(folder / "a.txt");
    EXPECT_EQ(OpenDescriptorCount(), before + 1);
  }
  EXPECT_EQ(OpenDescriptorCount(), before);
  TextLineReader reader;
  reader.Open(folder / "a.txt");
  reader.Close();
  EXPECT_EQ(OpenDescriptorCount(), before);
  EXPECT_EQ(OpenFailureCode(folder / "missing"), 2);
  EXPECT_EQ(OpenFailureCode(folder.path()), 5);  // the folder's descriptor is released too
  EXPECT_EQ(OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace installer
