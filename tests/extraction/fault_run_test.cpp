// Fault runs on the real windows and the real binding: the destination's file
// system filling up or turning read-only, volumes taken away or cut short, the
// start folder gone before the registry import, and archives whose entries try
// to leave the destination. Each run ends with its text or box, keeps the
// entries extracted before the fault byte for byte, and writes nothing outside
// the destination.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "app/window_set.h"
#include "install/extraction_window.h"
#include "install/registry_import.h"
#include "platform/directory.h"
#include "tests/extraction/extraction_fixture.h"
#include "toolkit/label.h"
#include "ui/main_window.h"

namespace installer::testing {
namespace {

namespace fs = std::filesystem;
using rar_fixture::Entry;
using rar_fixture::Format;
using rar_fixture::Options;

// The unpacked size the header gives, whatever the data is.
Entry Declaring(Entry entry, std::uint64_t size) {
  entry.declared_size = size;
  return entry;
}

Entry Encrypted(Entry entry) {
  entry.encrypted = true;
  return entry;
}

Entry CopyOf(const std::string& name, const std::string& source) {
  Entry entry = File(name, "");
  entry.copy_target = source;
  return entry;
}

// As real archives store a hard link or copy: the source's size.
Entry Sized(Entry entry, std::uint64_t size) { return Declaring(std::move(entry), size); }

// "" when `got` is `want`; otherwise their sizes and where they first differ
// (the data is not printed).
std::string Mismatch(const std::string& got, const std::string& want) {
  if (got == want) return "";
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return std::to_string(got.size()) + " bytes for " + std::to_string(want.size()) +
         ", first difference at " + std::to_string(at);
}

// Everything below `root` by relative path: a link as "-> target", a folder as
// "dir", a file as its contents; with `metadata`, modes and change times too.
// The top-level names in `skip` are left out.
std::map<std::string, std::string> Tree(const fs::path& root, bool metadata,
                                        const std::set<std::string>& skip = {}) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = it->path().lexically_relative(root);
    if (skip.count(relative.begin()->string()) != 0) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st {};
    lstat(it->path().c_str(), &st);
    std::string description;
    if (S_ISLNK(st.st_mode))
      description = "-> " + fs::read_symlink(it->path()).string();
    else if (S_ISDIR(st.st_mode))
      description = "dir";
    else
      description = ReadFile(it->path());
    if (metadata && !S_ISLNK(st.st_mode)) {
      std::ostringstream stamp;
      stamp << " [mode " << std::oct << (st.st_mode & 07777) << std::dec << ", time "
            << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << "]";
      description += stamp.str();
    }
    tree[relative.string()] = description;
  }
  return tree;
}

class FaultRunTest : public ExtractionTest {
 protected:
  void SetUp() override {
    ExtractionTest::SetUp();
    outside_ = start_dir_ / "outside";
    fs::create_directories(outside_);
    WriteFile(outside_ / "secret.txt", "kept as it was\n");
    fs::last_write_time(outside_, fs::file_time_type::clock::now() - std::chrono::hours(100));
  }

  std::vector<std::string> Write(const std::vector<Entry>& entries, const Options& options = {}) {
    volumes_ = WriteArchive("suite.rar", entries, options);
    WriteRelease(fs::path(volumes_[0]).filename().string(), "suite.reg");
    WriteFile(start_dir_ / "suite.reg", "REGEDIT4\r\n");
    InstallEditor("regedit");
    return volumes_;
  }

  // The start folder without the destination and the volumes, which the
  // fault runs change on purpose.
  std::map<std::string, std::string> Outside() {
    std::set<std::string> skip{"dest"};
    for (const std::string& volume : volumes_) skip.insert(fs::path(volume).filename().string());
    return Tree(start_dir_, true, skip);
  }

  // Opens the extraction window on `dest`, runs, and checks that nothing
  // outside the destination changed.
  void ExtractInto(const fs::path& dest) {
    OpenExtractionWindow(dest);
    const auto before = Outside();
    Extract();
    EXPECT_EQ(Outside(), before);
  }

  // Whether the run started the registry editor: a start made now is then
  // the second one recorded, else the only one.
  void ExpectRegistryImport(bool started) {
    install::LaunchRegistryImport("sentinel");
    const auto calls = WaitForEditorCalls(started ? 2 : 1);
    ASSERT_EQ(calls.size(), started ? 2u : 1u);
    if (started) {
      const auto& run = calls[0].args == std::vector<std::string>{"sentinel"} ? calls[1] : calls[0];
      EXPECT_EQ(run.args, std::vector<std::string>{"suite.reg"});
    } else {
      EXPECT_EQ(calls[0].args, std::vector<std::string>{"sentinel"});
    }
  }

  void ExpectStoppedWith(const std::string& text) {
    EXPECT_EQ(Form4->Label1->Caption(), text);
    ExpectStopped();
    ExpectRegistryImport(false);
  }

  fs::path outside_;
  std::vector<std::string> volumes_;
};

// ---------------------------------------------------------------- a full file system

struct DiskFullCase {
  const char* label;
  const char* mount_options;
};

class DiskFullRunTest : public FaultRunTest, public ::testing::WithParamInterface<DiskFullCase> {};

// The third file does not fit: its data (a small size), or its name (few
// inodes). The empty file before it, whose creation may fail too, passes
// without a text as every failed entry announced as empty does.
TEST_P(DiskFullRunTest, WriteErrorKeepsTheFilesBeforeIt) {
  const std::string one = Bytes(100000, 11), two = Bytes(60000, 12), three = Bytes(400000, 13);
  Options options;
  options.volume_size = 64 * 1024;
  Write({File("one.bin", one), File("two.bin", two), File("empty.txt", ""),
         File("three.bin", three), File("four.txt", "four")},
        options);
  TmpfsMount disk(Destination() / "small", GetParam().mount_options);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  const fs::path dest = start_dir_ / "dest/small";
  ExtractInto(dest);

  ExpectStoppedWith("Write error");
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Mismatch(ReadFile(dest / "one.bin"), one), "");
  EXPECT_EQ(Mismatch(ReadFile(dest / "two.bin"), two), "");
  EXPECT_FALSE(fs::exists(dest / "three.bin"));  // nothing half-written is left
  EXPECT_FALSE(fs::exists(dest / "four.txt"));
}

INSTANTIATE_TEST_SUITE_P(Faults, DiskFullRunTest,
                         ::testing::Values(DiskFullCase{"NoRoomForData", "size=256k"},
                                           // The root folder, one.bin, two.bin.
                                           DiskFullCase{"NoRoomForNames", "size=4m,nr_inodes=3"}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- a read-only destination

// The destination's file system turns read-only between two entries (the
// kernel refuses it while a file is open for writing).
TEST_F(FaultRunTest, DestinationTurnedReadOnlyStopsAtTheNextEntry) {
  const std::string one = Bytes(50000, 21), two = Bytes(50000, 22);
  Write({Folder("docs"), File("docs/one.bin", one), File("two.bin", two), File("three.txt", "3")});
  TmpfsMount disk(Destination() / "disk", "size=4m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  const fs::path dest = start_dir_ / "dest/disk";
  int remount = -1;
  OpenExtractionWindow(dest);
  recorder_->on_status = [&](const std::string& status) {
    if (status == "Extracting two.bin")
      remount = ::mount("tmpfs", dest.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=4m");
  };
  const auto before = Outside();
  Extract();
  EXPECT_EQ(Outside(), before);

  ASSERT_EQ(remount, 0) << std::strerror(errno);
  ExpectStoppedWith("File create error");
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Mismatch(ReadFile(dest / "docs/one.bin"), one), "");
  EXPECT_FALSE(fs::exists(dest / "two.bin"));
  EXPECT_FALSE(fs::exists(dest / "three.txt"));
}

// ---------------------------------------------------------------- entries that fail

// An entry that fails stops the run, whatever its header announced; only an
// entry announced as having no data at all, for which none arrived, passes.
struct FailedEntryCase {
  const char* label;
  Format format;
  std::vector<Entry> entries;
  // Runs as each entry's status line is painted, before it is processed.
  std::function<void(const fs::path& dest, const std::string& status)> on_status;
  std::map<std::string, std::string> expected;  // the files below the destination afterwards
  const char* text;  // nullptr: the run completes, with the registry import
};

class FailedEntryRunTest : public FaultRunTest, public ::testing::WithParamInterface<FailedEntryCase> {};

TEST_P(FailedEntryRunTest, StopsTheRunUnlessTheEntryIsReallyEmpty) {
  const FailedEntryCase& c = GetParam();
  Options options;
  options.format = c.format;
  Write(c.entries, options);
  const fs::path dest = Destination();
  OpenExtractionWindow(dest);
  recorder_->on_status = [&](const std::string& status) {
    if (c.on_status) c.on_status(dest, status);
  };
  const auto before = Outside();
  Extract();
  EXPECT_EQ(Outside(), before);

  std::map<std::string, std::string> expected = c.expected;
  for (const auto& [path, what] : c.expected)
    for (fs::path folder = fs::path(path).parent_path(); !folder.empty(); folder = folder.parent_path())
      expected.emplace(folder.string(), "dir");
  EXPECT_EQ(Tree(dest, false), expected);
  if (c.text == nullptr) {
    ExpectEnded();
    ExpectRegistryImport(true);
  } else {
    ExpectStoppedWith(c.text);
  }
  EXPECT_TRUE(boxes_.empty());
}

// Writes `text` over `name` below the destination when `status` is painted.
std::function<void(const fs::path&, const std::string&)> Overwrite(const std::string& status,
                                                                 const std::string& name,
                                                                 const std::string& text) {
  return [=](const fs::path& dest, const std::string& now) {
    if (now == status) WriteFile(dest / name, text);
  };
}

constexpr std::uint64_t kFourGiB = std::uint64_t{4} << 30;

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedEntryRunTest,
    ::testing::Values(
        // 4 GiB used to be announced by its low 32 bits, 0: failing before
        // any data arrived, it passed and the install completed without it.
        FailedEntryCase{"FourGiBEntryFailingBeforeItsFirstBlockRar4", Format::kRar4,
                        {File("one.txt", "1"), Declaring(File("huge.bin", ""), kFourGiB),
                         File("after.txt", "a")},
                        nullptr, {{"one.txt", "1"}}, "CRC error"},
        FailedEntryCase{"FourGiBEntryFailingBeforeItsFirstBlockRar5", Format::kRar5,
                        {File("one.txt", "1"), Declaring(File("huge.bin", ""), kFourGiB),
                         File("after.txt", "a")},
                        nullptr, {{"one.txt", "1"}}, "CRC error"},
        // Announced as 0 bytes, but with packed data: its failure is reported.
        FailedEntryCase{"AnnouncedEmptyWithPackedData", Format::kRar4,
                        {File("one.txt", "1"), Declaring(Encrypted(File("secret.bin", "packed data")), 0),
                         File("after.txt", "a")},
                        nullptr, {{"one.txt", "1"}}, "Unknown archive format"},
        // Really empty and impossible to create (a file where its folder
        // should be): passes without a text.
        FailedEntryCase{"EmptyFileThatCannotBeMadePasses", Format::kRar5,
                        {File("d", "file"), File("d/empty.txt", ""), File("after.txt", "a")},
                        nullptr, {{"d", "file"}, {"after.txt", "a"}}, nullptr},
        FailedEntryCase{"HardLinkToAFileNotExtracted", Format::kRar5,
                        {File("one.txt", "1"), Sized(Hardlink("b.txt", "a.txt"), 6), File("after.txt", "a")},
                        [](const fs::path& dest, const std::string& status) {
                          if (status == "Extracting b.txt") WriteFile(dest / "a.txt", "shared");
                        },
                        {{"one.txt", "1"}, {"a.txt", "shared"}}, "File create error"},
        FailedEntryCase{"CopyOfAFileNotExtracted", Format::kRar5,
                        {File("one.txt", "1"), Sized(CopyOf("b.txt", "a.txt"), 6), File("after.txt", "a")},
                        nullptr, {{"one.txt", "1"}}, "File create error"},
        FailedEntryCase{"HardLinkToAFileChangedSince", Format::kRar5,
                        {File("a.txt", "shared"), Sized(Hardlink("b.txt", "a.txt"), 6), File("after.txt", "a")},
                        Overwrite("Extracting b.txt", "a.txt", "SHARED"), {{"a.txt", "SHARED"}},
                        "CRC error"},
        FailedEntryCase{"CopyOfAFileChangedSince", Format::kRar5,
                        {File("a.txt", "shared"), Sized(CopyOf("b.txt", "a.txt"), 6), File("after.txt", "a")},
                        Overwrite("Extracting b.txt", "a.txt", "SHARED"), {{"a.txt", "SHARED"}},
                        "CRC error"},
        FailedEntryCase{"HardLinkAndCopyOfAnIntactFile", Format::kRar5,
                        {File("a.txt", "shared"), Sized(Hardlink("b.txt", "a.txt"), 6),
                         Sized(CopyOf("c.txt", "a.txt"), 6), File("after.txt", "a")},
                        nullptr,
                        {{"a.txt", "shared"}, {"b.txt", "shared"}, {"c.txt", "shared"}, {"after.txt", "a"}},
                        nullptr},
        // The folder's mode and time are set when the archive is closed; the
        // folder is gone by then.
        FailedEntryCase{"FolderGoneBeforeTheClose", Format::kRar4,
                        {Folder("d"), File("x.txt", "x")},
                        [](const fs::path& dest, const std::string& status) {
                          if (status == "Extracting x.txt") fs::remove(dest / "d");
                        },
                        {{"x.txt", "x"}}, "File close error"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- volumes taken away

enum class Outcome {
  kCompletes,  // every entry extracted, the run ends
  kStops,      // the run stops with its text
};

// What the test does to the second volume while the run is in the first
// entry, how it answers the request boxes, and how the run ends.
struct VolumeFaultCase {
  const char* label;
  bool boundary;  // the second volume starts with a new entry (else an entry continues into it)
  std::function<void(const fs::path& volume)> fault;
  std::vector<toolkit::BoxResult> answers;  // one per box, in turn
  int put_back_at_box;                      // 0: never
  Outcome outcome;
  const char* text = nullptr;               // with kStops
};

class VolumeFaultRunTest : public FaultRunTest, public ::testing::WithParamInterface<VolumeFaultCase> {};

TEST_P(VolumeFaultRunTest, EndsWithItsTextAndKeepsTheEntriesBefore) {
  const VolumeFaultCase& c = GetParam();
  Options options;
  options.volume_size = 1500;
  // "first.bin" in a header of 41 bytes fills the first volume up to its end
  // block (9 bytes with the volume's number), so that the second volume
  // starts with "second.bin".
  const std::string first = Bytes(c.boundary ? 1500 - 20 - 41 - 9 : 1000, 31);
  const std::string second = Bytes(3000, 32), third = Bytes(3000, 33);
  Write({File("first.bin", first), File("second.bin", second), File("third.bin", third)}, options);
  ASSERT_GE(volumes_.size(), 4u);
  if (c.boundary) {
    ASSERT_EQ(fs::file_size(volumes_[0]), 1500u);
  }
  const fs::path victim = volumes_[1];
  const fs::path kept = start_dir_ / "put-away";
  fs::copy_file(victim, kept);
  bool done = false;
  OpenExtractionWindow(Destination());
  // In the data of the first entry: the second volume is not open yet.
  recorder_->on_sample = [&] {
    if (!done && Form4->Label1->Caption() == "Extracting first.bin") {
      done = true;
      c.fault(victim);
    }
  };
  while_box_up_ = [&](const toolkit::MessageBoxRequest&) {
    const std::size_t n = boxes_.size();
    box_answer_ = c.answers.at(n - 1);
    if (static_cast<int>(n) == c.put_back_at_box) {
      fs::remove(victim);
      fs::copy_file(kept, victim);
    }
  };
  const auto before = Outside();
  Extract();
  EXPECT_EQ(Outside(), before);

  const fs::path dest = start_dir_ / "dest";
  ASSERT_TRUE(done);
  ASSERT_EQ(boxes_.size(), c.answers.size());
  for (const auto& box : boxes_) {
    EXPECT_EQ(box.caption, "Request");
    EXPECT_EQ(box.text, "Insert disk " + victim.string() + " and press [Enter] or [Q]");
  }
  EXPECT_EQ(Mismatch(ReadFile(dest / "first.bin"), first), "");
  switch (c.outcome) {
    case Outcome::kCompletes:
      ExpectEnded();
      EXPECT_EQ(Mismatch(ReadFile(dest / "second.bin"), second), "");
      EXPECT_EQ(Mismatch(ReadFile(dest / "third.bin"), third), "");
      ExpectRegistryImport(true);
      break;
    case Outcome::kStops: {
      ExpectStoppedWith(c.text);
      // Nothing half-written is left, hidden temporary files included.
      std::set<std::string> present;
      for (const auto& entry : fs::directory_iterator(dest)) present.insert(entry.path().filename().string());
      EXPECT_EQ(present, std::set<std::string>{"first.bin"});
      break;
    }
  }
}

void Remove(const fs::path& volume) { fs::remove(volume); }
// Cut to `keep` bytes: the signature and main header are 20 bytes.
std::function<void(const fs::path&)> CutTo(std::uintmax_t keep) {
  return [keep](const fs::path& volume) { fs::resize_file(volume, keep); };
}
// The third volume of the set in the second's place.
void ThirdVolume(const fs::path& volume) {
  const std::string name = volume.filename().string();
  fs::path third = volume.parent_path() / (name.substr(0, name.size() - 5) + "3.rar");
  fs::copy_file(third, volume, fs::copy_options::overwrite_existing);
}
void TextFile(const fs::path& volume) {
  WriteFile(volume, "Not a volume: a note left in its place.\n");
}
void Fifo(const fs::path& volume) {
  fs::remove(volume);
  ASSERT_EQ(mkfifo(volume.c_str(), 0644), 0);
}

using toolkit::BoxResult;

INSTANTIATE_TEST_SUITE_P(
    Faults, VolumeFaultRunTest,
    ::testing::Values(
        VolumeFaultCase{"RemovedInAnEntryCancel", false, Remove, {BoxResult::Cancel}, 0,
                        Outcome::kStops, "Volume open error"},
        // OK with nothing put in place asks again, as often as it is pressed.
        VolumeFaultCase{"RemovedInAnEntryOkOkCancel", false, Remove,
                        {BoxResult::Ok, BoxResult::Ok, BoxResult::Cancel}, 0, Outcome::kStops,
                        "Volume open error"},
        VolumeFaultCase{"RemovedInAnEntryPutBack", false, Remove, {BoxResult::Ok, BoxResult::Ok}, 2,
                        Outcome::kCompletes},
        // Asked for at the header read that follows a complete entry.
        VolumeFaultCase{"RemovedAtAnEntryCancel", true, Remove, {BoxResult::Cancel}, 0,
                        Outcome::kStops, "Volume open error"},
        VolumeFaultCase{"RemovedAtAnEntryPutBack", true, Remove, {BoxResult::Ok}, 1,
                        Outcome::kCompletes},
        // A volume cut short is asked for again like a missing one.
        VolumeFaultCase{"CutInAnEntryCancel", false, CutTo(700), {BoxResult::Cancel}, 0,
                        Outcome::kStops, "Bad volume"},
        VolumeFaultCase{"CutInAnEntryPutBack", false, CutTo(700), {BoxResult::Ok}, 1,
                        Outcome::kCompletes},
        VolumeFaultCase{"CutInAHeaderCancel", true, CutTo(40), {BoxResult::Cancel}, 0,
                        Outcome::kStops, "Bad volume"},
        // Nothing is left of the volume but its main header.
        VolumeFaultCase{"CutToItsMainHeaderPutBack", true, CutTo(20), {BoxResult::Ok}, 1,
                        Outcome::kCompletes},
        // The wrong volume of the set: Enter with it still there asks again.
        VolumeFaultCase{"ThirdVolumeAtAnEntryOkPutBack", true, ThirdVolume,
                        {BoxResult::Ok, BoxResult::Ok}, 2, Outcome::kCompletes},
        VolumeFaultCase{"ThirdVolumeAtAnEntryCancel", true, ThirdVolume, {BoxResult::Cancel}, 0,
                        Outcome::kStops, "Bad volume"},
        VolumeFaultCase{"ThirdVolumeInAnEntryCancel", false, ThirdVolume, {BoxResult::Cancel}, 0,
                        Outcome::kStops, "Bad volume"},
        VolumeFaultCase{"TextFileInAnEntryCancel", false, TextFile, {BoxResult::Cancel}, 0,
                        Outcome::kStops, "Bad volume"},
        // Never opened: the run neither hangs nor leaves its temporary file.
        VolumeFaultCase{"FifoInAnEntryCancel", false, Fifo, {BoxResult::Cancel}, 0, Outcome::kStops,
                        "Bad volume"},
        VolumeFaultCase{"FifoInAnEntryPutBack", false, Fifo, {BoxResult::Ok}, 1, Outcome::kCompletes}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- the start folder gone

struct StartFolderCase {
  const char* label;
  // Takes the start folder (a tmpfs mount holding the release) away.
  std::function<void(const fs::path& medium)> take_away;
  const char* box;  // nullptr: no box
};

class StartFolderGoneTest : public FaultRunTest, public ::testing::WithParamInterface<StartFolderCase> {};

// The removal of the start folder itself is in the registry import's tests.
TEST_P(StartFolderGoneTest, ExtractedFilesStayAndNoEditorStarts) {
  const StartFolderCase& c = GetParam();
  const fs::path medium = start_dir_ / "medium";
  TmpfsMount disk(medium, "size=4m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  WriteFile(medium / "install.mid", TinyMidiFile());
  WriteFile(medium / "install.ini", "T\r\nS\r\ni.nfo\r\nd.diz\r\nF\r\nsuite.rar\r\n1\r\nsuite.reg\r\n");
  WriteFile(medium / "suite.reg", "REGEDIT4\r\n");
  const std::string data = Bytes(300000, 41);
  rar_fixture::WriteArchive((medium / "suite.rar").string(), {File("a.bin", data)}, {});
  InstallEditor("regedit");
  ASSERT_EQ(platform::ChangeDirectory(medium.string()), 0);
  const fs::path dest = Destination();
  OpenExtractionWindow(dest);
  bool done = false;
  recorder_->on_sample = [&] {
    if (!done) c.take_away(medium);
    done = true;
  };
  Extract();

  ASSERT_TRUE(done);
  if (c.box != nullptr) {
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "Installer");
    EXPECT_EQ(boxes_[0].text, c.box);
    EXPECT_EQ(platform::CurrentDirectory(), dest.string());
  } else {
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(platform::CurrentDirectory(), medium.string());
  }
  EXPECT_EQ(Mismatch(ReadFile(dest / "a.bin"), data), "");
  EXPECT_FALSE(Form4->Visible());
  EXPECT_TRUE(Form1->Enabled());
  ExpectRegistryImport(false);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StartFolderGoneTest,
    ::testing::Values(
        // Folder and medium gone, a file of the same name in their place: the
        // system's code for entering a file.
        StartFolderCase{"ReplacedByAFile",
                        [](const fs::path& medium) {
                          umount2(medium.c_str(), MNT_DETACH);
                          fs::remove(medium);
                          WriteFile(medium, "not a folder");
                        },
                        "I/O error 267."},
        // The medium taken out: its mount point stays, empty.
        StartFolderCase{"MediumTakenOut",
                        [](const fs::path& medium) { umount2(medium.c_str(), MNT_DETACH); },
                        nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- entries that try to leave

struct EscapeCase {
  const char* label;
  Format format;
  // The entries, given the start folder's "outside" folder (full path).
  std::function<std::vector<Entry>(const std::string& outside)> entries;
  // The files and links below the destination afterwards (their folders
  // follow); "{outside}" stands for the outside folder, "{o}" for it without
  // its leading "/".
  std::map<std::string, std::string> expected;
  const char* text;  // nullptr: the run completes
};

class EscapeRunTest : public FaultRunTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeRunTest, NothingLandsOutsideTheDestination) {
  const EscapeCase& c = GetParam();
  Options options;
  options.format = c.format;
  Write(c.entries(outside_.string()), options);
  const fs::path dest = Destination();
  ExtractInto(dest);

  const std::string o = outside_.string().substr(1);
  std::map<std::string, std::string> expected;
  for (const auto& [stored_path, stored_what] : c.expected) {
    std::string path = stored_path, what = stored_what;
    for (std::string* text : {&path, &what}) {
      for (std::size_t at; (at = text->find("{outside}")) != std::string::npos;)
        text->replace(at, 9, outside_.string());
      for (std::size_t at; (at = text->find("{o}")) != std::string::npos;) text->replace(at, 3, o);
    }
    expected[path] = what;
    for (fs::path folder = fs::path(path).parent_path(); !folder.empty(); folder = folder.parent_path())
      expected.emplace(folder.string(), "dir");
  }
  EXPECT_EQ(Tree(dest, false), expected);
  EXPECT_EQ(ReadFile(outside_ / "secret.txt"), "kept as it was\n");
  if (c.text == nullptr) {
    ExpectEnded();
  } else {
    ExpectStoppedWith(c.text);
  }
  EXPECT_TRUE(boxes_.empty());
}

std::vector<Entry> ClimbingNames(const std::string& outside) {
  return {File(outside + "/absolute.txt", "1"), File("../up.txt", "2"),
          File("dir/../../../twice.txt", "3"), File("..\\..\\back.txt", "4"),
          File("C:\\drive.txt", "5"), File("C:relative.txt", "6"),
          File("C:..\\..\\mixed.txt", "7"), File("\\\\server\\share\\unc.txt", "8"),
          File("sub\\dir\\back.txt", "9"), File("last.txt", "10")};
}

const std::map<std::string, std::string> kClimbingNamesLand{
    {"{o}/absolute.txt", "1"}, {"up.txt", "2"},      {"twice.txt", "3"},
    {"back.txt", "4"},         {"drive.txt", "5"},   {"relative.txt", "6"},
    {"mixed.txt", "7"},        {"server/share/unc.txt", "8"}, {"sub/dir/back.txt", "9"},
    {"last.txt", "10"}};

INSTANTIATE_TEST_SUITE_P(
    Routes, EscapeRunTest,
    ::testing::Values(
        EscapeCase{"ClimbingNamesRar4", Format::kRar4, ClimbingNames, kClimbingNamesLand, nullptr},
        EscapeCase{"ClimbingNamesRar5", Format::kRar5, ClimbingNames, kClimbingNamesLand, nullptr},
        // A link to a folder outside, then a file named through it: the link
        // is not made, and the run stops there.
        EscapeCase{"ThroughAnAbsoluteLinkRar4", Format::kRar4,
                   [](const std::string& outside) {
                     return std::vector<Entry>{File("first.txt", "first"), Symlink("ln", outside),
                                               File("ln/through.txt", Bytes(1000, 51))};
                   },
                   {{"first.txt", "first"}},
                   "File create error"},
        EscapeCase{"ThroughARelativeLinkRar5", Format::kRar5,
                   [](const std::string&) {
                     return std::vector<Entry>{File("first.txt", "first"), Symlink("ln", "../outside"),
                                               File("ln\\through.txt", Bytes(1000, 52))};
                   },
                   {{"first.txt", "first"}},
                   "File create error"},
        // A link whose name goes through an earlier link that leads out: the
        // first is not made, and as every failed entry with a size (a link's
        // is its target's length), it stops the run.
        EscapeCase{"LinkThroughALinkRar5", Format::kRar5,
                   [](const std::string& outside) {
                     return std::vector<Entry>{Symlink("ln", outside), Symlink("ln/inner", "/"),
                                               File("after.txt", "after")};
                   },
                   {},
                   "File create error"},
        // A folder whose mode and time are set at the end of the run, and a
        // link of the same name to a folder outside: the folder stays, the
        // link is not made, and nothing is set through a link.
        EscapeCase{"FolderReplacedByALinkRar4", Format::kRar4,
                   [](const std::string& outside) {
                     Entry folder = Folder("d");
                     folder.mode = 0777;
                     folder.mtime = 1000000000;
                     return std::vector<Entry>{folder, Symlink("d", outside), File("after.txt", "after")};
                   },
                   {{"d", "dir"}},
                   "File create error"},
        // Hard links to a file outside: by a full name, by "..", through a
        // link. None is made: its source is no file of the run.
        EscapeCase{"HardLinkOutByFullNameRar5", Format::kRar5,
                   [](const std::string& outside) {
                     return std::vector<Entry>{Sized(Hardlink("full", outside + "/secret.txt"), 15),
                                               File("after.txt", "after")};
                   },
                   {},
                   "File create error"},
        EscapeCase{"HardLinkOutByDotDotRar5", Format::kRar5,
                   [](const std::string&) {
                     return std::vector<Entry>{Sized(Hardlink("up", "../outside/secret.txt"), 15),
                                               File("after.txt", "after")};
                   },
                   {},
                   "File create error"},
        EscapeCase{"HardLinkOutThroughALinkRar5", Format::kRar5,
                   [](const std::string& outside) {
                     return std::vector<Entry>{Symlink("ln", outside),
                                               Sized(Hardlink("through", "ln/secret.txt"), 15),
                                               File("after.txt", "after")};
                   },
                   {},
                   "File create error"},
        // With data, a link through the link would write into the file.
        EscapeCase{"HardLinkWithDataThroughALinkRar5", Format::kRar5,
                   [](const std::string& outside) {
                     return std::vector<Entry>{Symlink("ln", outside),
                                               Hardlink("through", "ln/secret.txt", "overwritten\n"),
                                               File("after.txt", "after")};
                   },
                   {},
                   "File create error"},
        // A link inside the destination is made as it is stored.
        EscapeCase{"LinkInsideRar5", Format::kRar5,
                   [](const std::string&) {
                     return std::vector<Entry>{File("first.txt", "first"), Symlink("ln", "first.txt")};
                   },
                   {{"first.txt", "first"}, {"ln", "-> first.txt"}},
                   nullptr},
        // A hard link inside the destination is made as such.
        EscapeCase{"HardLinkInsideRar5", Format::kRar5,
                   [](const std::string&) {
                     return std::vector<Entry>{File("a.txt", "shared"), Hardlink("b.txt", "a.txt")};
                   },
                   {{"a.txt", "shared"}, {"b.txt", "shared"}},
                   nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace installer::testing
