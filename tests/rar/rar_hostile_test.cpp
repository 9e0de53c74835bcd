// Hostile archives against a user's files: names with NUL and control bytes,
// links that lead out, hard links and copies with such targets, folders the
// user already had, the user's own links, stored modes against the umask, and
// solid archives whose refused entries must still be decoded. Each case sets
// up the same user's tree inside and outside the destination, extracts, and
// compares everything with what was there before: only the listed things are
// new, and whatever was there keeps its kind, mode, contents and time.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "tests/rar/rar_test_support.h"

namespace rar_test {
namespace {

namespace fs = std::filesystem;
using rar_fixture::Entry;
using rar_fixture::Format;
using rar_fixture::Options;

constexpr std::int64_t kUserTime = 1120000000;    // 2005
constexpr std::int64_t kArchiveTime = 631152000;  // 1990

// One thing below the test's root: kind, permissions, contents or target.
struct Thing {
  std::string what;
  std::int64_t mtime = 0;
};

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Everything below `root` but its archives, keyed by the path from `root`;
// links are not followed.
std::map<std::string, Thing> Snapshot(const fs::path& root) {
  std::map<std::string, Thing> things;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string path = it->path().lexically_relative(root).string();
    if (path == "arc") {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0) continue;
    Thing thing;
    thing.mtime = st.st_mtime;
    if (S_ISDIR(st.st_mode)) {
      thing.what = "dir " + Octal(st.st_mode);
    } else if (S_ISLNK(st.st_mode)) {
      thing.what = "link " + fs::read_symlink(it->path()).string();
    } else {
      thing.what = "file " + Octal(st.st_mode) + " " + ReadFile(it->path());
    }
    things[path] = thing;
  }
  return things;
}

void SetTime(const fs::path& path, std::int64_t seconds) {
  timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

Entry Dated(Entry e, std::uint32_t mode) {
  e.mode = mode;
  e.mtime = kArchiveTime;
  return e;
}

// `count` parts "..<NUL>" and then `rest`: a name that reaches any folder when
// a NUL cuts each part.
std::string NulClimb(int count, const std::string& rest) {
  std::string name;
  for (int i = 0; i < count; ++i) name += std::string("..\0/", 4);
  return name + rest;
}

struct HostileCase {
  const char* label;
  Format format;
  // The entries, given the test's root folder (full path).
  std::function<std::vector<Entry>(const std::string& root)> entries;
  std::vector<int> codes;  // of RARProcessFile, entry by entry
  // What the run adds below the root: path -> "dir MODE", "file MODE DATA"
  // or "link TARGET", with "@SECONDS" after it when the time counts too.
  std::map<std::string, std::string> made;
  mode_t umask = 022;
  bool solid = false;  // compressed, solid
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.label; }

class HostileArchiveTest : public RarTest, public ::testing::WithParamInterface<HostileCase> {
 protected:
  // The user's tree: out/ is the destination, with the user's Documents
  // folder (a letter in it) and Suite, a link to a folder on "another disk"
  // (outside/suite); outside/ holds a secret beside it.
  void MakeUsersTree() {
    const fs::path root = root_;
    fs::create_directories(root / "outside/suite");
    std::ofstream(root / "outside/secret.txt") << "kept as it was\n";
    fs::permissions(root / "outside/secret.txt", fs::perms(0600));
    fs::permissions(root / "outside/suite", fs::perms(0750));
    fs::create_directory(root / "out/Documents");
    std::ofstream(root / "out/Documents/letter.txt") << "Dear user\n";
    fs::permissions(root / "out/Documents", fs::perms(0755));
    fs::create_directory_symlink(root / "outside/suite", root / "out/Suite");
    for (const char* path : {"outside/secret.txt", "outside/suite", "outside", "out/Documents/letter.txt",
                             "out/Documents", "out/Suite"})
      SetTime(root / path, kUserTime);
  }
};

TEST_P(HostileArchiveTest, OnlyTheListedThingsAreMadeAndTheUsersFilesStay) {
  const HostileCase& c = GetParam();
  MakeUsersTree();
  const std::map<std::string, Thing> before = Snapshot(root_);
  Options options;
  options.format = c.format;
  if (c.solid) {
    options.compression = rar_fixture::Compression::kLz;
    options.solid = true;
  }
  std::string archive = Make("hostile.rar", c.entries(root_), options);
  mode_t previous = umask(c.umask);
  RunResult run = RunArchive(archive);
  umask(previous);

  std::vector<int> codes;
  for (const Step& step : run.steps) codes.push_back(step.process);
  EXPECT_EQ(codes, c.codes);
  EXPECT_EQ(run.last_header, ERAR_END_ARCHIVE);

  const std::map<std::string, Thing> after = Snapshot(root_);
  // The user's things: as they were. A folder that got new names inside has
  // a new time from the system, nothing else.
  std::set<std::string> grown;
  for (const auto& [path, thing] : after)
    if (before.count(path) == 0) grown.insert(fs::path(path).parent_path().string());
  for (const auto& [path, thing] : before) {
    SCOPED_TRACE(path);
    auto found = after.find(path);
    ASSERT_NE(found, after.end());
    EXPECT_EQ(found->second.what, thing.what);
    if (grown.count(path) == 0 && path != "out") {
      EXPECT_EQ(found->second.mtime, thing.mtime);
    }
  }
  // What the run made: exactly the listed things.
  std::map<std::string, std::string> made;
  for (const auto& [path, thing] : after) {
    if (before.count(path) != 0) continue;
    auto expected = c.made.find(path);
    bool timed = expected != c.made.end() && expected->second.find('@') != std::string::npos;
    made[path] = thing.what + (timed ? "@" + std::to_string(thing.mtime) : "");
  }
  EXPECT_EQ(made, c.made);
}

const std::string kText =
    "Whoever installs this twice should get the same files twice over. ";

std::string Repeated(int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += kText;
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, HostileArchiveTest,
    ::testing::Values(
        // "..<NUL>" parts: the system would see "..", forty of them reach "/".
        HostileCase{"NulInNameRar5", Format::kRar5,
                    [](const std::string& root) {
                      return std::vector<Entry>{File(std::string("..\0/x.txt", 8), "x"),
                                                File(NulClimb(40, root.substr(1) + "/outside/pwned.txt"), "p"),
                                                File("after.txt", "after")};
                    },
                    {ERAR_ECREATE, ERAR_ECREATE, 0},
                    {{"out/after.txt", "file 644 after"}}},
        HostileCase{"NulInNameRar4", Format::kRar4,
                    [](const std::string& root) {
                      return std::vector<Entry>{File(std::string("..\0/x.txt", 8), "x"),
                                                File(NulClimb(40, root.substr(1) + "/outside/pwned.txt"), "p"),
                                                File("after.txt", "after")};
                    },
                    {ERAR_ECREATE, ERAR_ECREATE, 0},
                    {{"out/after.txt", "file 644 after"}}},
        HostileCase{"ControlBytesInNamesRar5", Format::kRar5,
                    [](const std::string&) {
                      return std::vector<Entry>{File("tab\there.txt", "1"), File("esc\x1b[2J.txt", "2"),
                                                File("del\x7f/x.txt", "3"), Folder("bell\a"),
                                                File("ok.txt", "ok")};
                    },
                    {ERAR_ECREATE, ERAR_ECREATE, ERAR_ECREATE, ERAR_ECREATE, 0},
                    {{"out/ok.txt", "file 644 ok"}}},
        HostileCase{"ControlBytesInNamesRar4", Format::kRar4,
                    [](const std::string&) {
                      return std::vector<Entry>{File("new\nline.txt", "1"), Folder("dir\x01"),
                                                File("ok.txt", "ok")};
                    },
                    {ERAR_ECREATE, ERAR_ECREATE, 0},
                    {{"out/ok.txt", "file 644 ok"}}},
        // Hard-link and copy targets judged as names are: an outside file was
        // once hard-linked in through "..<NUL>" parts.
        HostileCase{"NulInLinkAndCopyTargetsRar5", Format::kRar5,
                    [](const std::string& root) {
                      std::string out = NulClimb(40, root.substr(1) + "/outside/secret.txt");
                      return std::vector<Entry>{File("a.txt", "A"), Hardlink("h1", NulClimb(1, "outside/secret.txt")),
                                                Hardlink("h2", out), Copy("c1", out),
                                                Copy("c2", "a.txt\x01"), Symlink("s1", std::string("a.txt\0x", 7)),
                                                Hardlink("h3", "a.txt"), Copy("c3", "a.txt")};
                    },
                    {0, ERAR_ECREATE, ERAR_ECREATE, ERAR_ECREATE, ERAR_ECREATE, ERAR_ECREATE, 0, 0},
                    {{"out/a.txt", "file 644 A"}, {"out/h3", "file 644 A"}, {"out/c3", "file 644 A"}}},
        // Symbolic links: made only where they lead inside.
        HostileCase{"LinksOutAndInRar5", Format::kRar5,
                    [](const std::string& root) {
                      Entry windows = Symlink("win", "\\??\\C:\\Windows");
                      windows.windows_host = true;
                      return std::vector<Entry>{Folder("sub"), File("sub/f.txt", "f"),
                                                Symlink("abs", root + "/outside/secret.txt"), Symlink("up", "../outside"),
                                                Symlink("sub/up2", "../../outside"), Symlink("drive", "C:x"), windows,
                                                Symlink("back", "sub/../../outside"), Symlink("in", "sub/f.txt"),
                                                Symlink("sub/in2", "../sub/./f.txt")};
                    },
                    {0, 0, ERAR_ECREATE, ERAR_ECREATE, ERAR_ECREATE, ERAR_ECREATE, ERAR_ECREATE, ERAR_ECREATE, 0, 0},
                    {{"out/sub", "dir 755"},
                     {"out/sub/f.txt", "file 644 f"},
                     {"out/in", "link sub/f.txt"},
                     {"out/sub/in2", "link ../sub/./f.txt"}}},
        // A RAR 4 link keeps its target as data: judged once unpacked.
        HostileCase{"LinksOutAndInRar4", Format::kRar4,
                    [](const std::string& root) {
                      return std::vector<Entry>{Symlink("abs", root + "/outside"), Symlink("up", "../outside"),
                                                Symlink("nul", std::string("..\0", 3)), File("f.txt", "f"),
                                                Symlink("in", "f.txt")};
                    },
                    {ERAR_ECREATE, ERAR_ECREATE, ERAR_ECREATE, 0, 0},
                    {{"out/f.txt", "file 644 f"}, {"out/in", "link f.txt"}}},
        // The user's Documents: named by a folder entry with another mode and
        // time, it keeps its own; a folder the run makes gets the stored ones
        // (through the umask).
        HostileCase{"ExistingFolderKeepsItsModeAndTimeRar4", Format::kRar4,
                    [](const std::string&) {
                      return std::vector<Entry>{Dated(Folder("Documents"), 0500), Dated(Folder("New"), 0750)};
                    },
                    {0, 0},
                    {{"out/New", "dir 750@" + std::to_string(kArchiveTime)}}},
        HostileCase{"ExistingFolderKeepsItsModeAndTimeRar5", Format::kRar5,
                    [](const std::string&) {
                      return std::vector<Entry>{Dated(Folder("Documents"), 0500), Dated(Folder("New"), 0750),
                                                Dated(Folder("Documents"), 0700)};
                    },
                    {0, 0, 0},
                    {{"out/New", "dir 750@" + std::to_string(kArchiveTime)}}},
        HostileCase{"Umask022", Format::kRar5,
                    [](const std::string&) {
                      return std::vector<Entry>{Dated(Folder("open"), 0777), Dated(File("open/run", "r"), 0777)};
                    },
                    {0, 0},
                    {{"out/open", "dir 755"}, {"out/open/run", "file 755 r"}},
                    022},
        HostileCase{"Umask077", Format::kRar4,
                    [](const std::string&) {
                      return std::vector<Entry>{Dated(Folder("open"), 0777), Dated(File("open/run", "r"), 0777),
                                                File("made/on/the/way.txt", "w")};
                    },
                    {0, 0, 0},
                    {{"out/open", "dir 700"},
                     {"out/open/run", "file 700 r"},
                     {"out/made", "dir 700"},
                     {"out/made/on", "dir 700"},
                     {"out/made/on/the", "dir 700"},
                     {"out/made/on/the/way.txt", "file 600 w"}},
                    077},
        // The user's link Suite leads to another disk: entries below it land
        // there, and the folder there keeps its mode.
        HostileCase{"UsersLinkIsFollowedRar5", Format::kRar5,
                    [](const std::string&) {
                      return std::vector<Entry>{Dated(Folder("Suite"), 0700), File("Suite/a.txt", "a"),
                                                Folder("Suite/new"), File("Suite/new/b.txt", "b")};
                    },
                    {0, 0, 0, 0},
                    {{"outside/suite/a.txt", "file 644 a"},
                     {"outside/suite/new", "dir 755"},
                     {"outside/suite/new/b.txt", "file 644 b"}}},
        HostileCase{"UsersLinkIsFollowedRar4", Format::kRar4,
                    [](const std::string&) { return std::vector<Entry>{File("Suite\\a.txt", "a")}; },
                    {0},
                    {{"outside/suite/a.txt", "file 644 a"}}},
        // A link the run made is never followed, even one that leads inside;
        // and no hard link is made to it (it is no file the run extracted), so
        // a later entry below that name gets a folder of its own.
        HostileCase{"RunsOwnLinkIsNotFollowedRar5", Format::kRar5,
                    [](const std::string&) {
                      return std::vector<Entry>{Folder("real"), Symlink("inner", "real"), File("inner/x.txt", "x"),
                                                Hardlink("hard", "inner"), File("hard/y.txt", "y"),
                                                Folder("inner")};
                    },
                    {0, 0, ERAR_ECREATE, ERAR_ECREATE, 0, ERAR_ECREATE},
                    {{"out/real", "dir 755"}, {"out/inner", "link real"}, {"out/hard", "dir 755"},
                     {"out/hard/y.txt", "file 644 y"}}},
        // A solid archive: the refused entries are still decoded, so that the
        // entry after them, which continues their text, comes out whole.
        HostileCase{"SolidAfterARefusedNameRar5", Format::kRar5,
                    [](const std::string&) {
                      return std::vector<Entry>{File(std::string("..\0/bad.txt", 10), Repeated(40)),
                                                File("..", Repeated(41)), File("good.txt", Repeated(42))};
                    },
                    {ERAR_ECREATE, ERAR_ECREATE, 0},
                    {{"out/good.txt", "file 644 " + Repeated(42)}},
                    022,
                    true},
        HostileCase{"SolidAfterARefusedNameRar4", Format::kRar4,
                    [](const std::string&) {
                      return std::vector<Entry>{File(std::string("..\0/bad.txt", 10), Repeated(40)),
                                                File("..", Repeated(41)), File("good.txt", Repeated(42))};
                    },
                    {ERAR_ECREATE, ERAR_ECREATE, 0},
                    {{"out/good.txt", "file 644 " + Repeated(42)}},
                    022,
                    true}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- installed twice

// A release made on Windows whose folder carries the read-only attribute.
std::vector<Entry> WindowsRelease() {
  Entry folder = Folder("Game");
  folder.windows_host = true;
  folder.attributes = 0x11;  // folder, read-only
  Entry file = File("Game\\game.dat", "game data");
  file.windows_host = true;
  file.attributes = 0x21;  // archive, read-only
  return {folder, file};
}

// Runs the archive twice as the user "nobody" (root passes over every mode
// bit) in a destination of its own; the codes of both runs, entry by entry,
// in `codes`.
bool InstallTwiceAsNobody(const std::string& archive, const std::string& destination, std::vector<int>& codes) {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) return false;
  fs::create_directory(destination);
  if (chown(destination.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return false;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return false;
  pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0 ||
        chdir(destination.c_str()) != 0)
      _exit(2);
    for (int pass = 0; pass < 2; ++pass) {
      HANDLE h = OpenForExtract(archive);
      if (h == nullptr) _exit(3);
      RARHeaderData header{};
      while (RARReadHeader(h, &header) == 0) {
        int code = RARProcessFile(h, RAR_EXTRACT, nullptr, nullptr);
        if (write(pipe_ends[1], &code, sizeof code) != sizeof code) _exit(4);
      }
      RARCloseArchive(h);
    }
    _exit(0);
  }
  close(pipe_ends[1]);
  int code;
  while (read(pipe_ends[0], &code, sizeof code) == sizeof code) codes.push_back(code);
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct FormatCase {
  const char* label;
  Format format;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.label; }

class InstalledTwiceTest : public RarTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(InstalledTwiceTest, ReadOnlyWindowsFolderStaysWritable) {
  Options options;
  options.format = GetParam().format;
  Make("release.rar", WindowsRelease(), options);
  // The archive where nobody can read it.
  fs::permissions(root_, fs::perms(0755));
  fs::permissions(root_ + "/arc", fs::perms(0755));
  fs::permissions(root_ + "/arc/release.rar", fs::perms(0644));
  if (getuid() != 0) GTEST_SKIP() << "needs root to become the user nobody";
  std::vector<int> codes;
  ASSERT_TRUE(InstallTwiceAsNobody(root_ + "/arc/release.rar", root_ + "/nobody", codes));
  EXPECT_EQ(codes, (std::vector<int>{0, 0, 0, 0}));
  struct stat st;
  ASSERT_EQ(stat((root_ + "/nobody/Game").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(stat((root_ + "/nobody/Game/game.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(ReadFile(root_ + "/nobody/Game/game.dat"), "game data");
}

INSTANTIATE_TEST_SUITE_P(Formats, InstalledTwiceTest,
                         ::testing::Values(FormatCase{"Rar4", Format::kRar4}, FormatCase{"Rar5", Format::kRar5}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace rar_test
