// The two library callbacks: the bar's positions, the title line and the
// volume request box, called directly and watched in a real run.
#include <algorithm>
#include <climits>
#include <filesystem>

#include "app/window_set.h"
#include "install/extraction_callbacks.h"
#include "install/extraction_window.h"
#include "tests/extraction/extraction_fixture.h"
#include "toolkit/label.h"
#include "toolkit/progress_bar.h"

namespace installer::testing {
namespace {

namespace fs = std::filesystem;
using install::OnDataProcessed;
using install::OnVolumeChange;

class CallbackTest : public ExtractionTest {
 protected:
  void SetUp() override {
    ExtractionTest::SetUp();
    WriteFile(start_dir_ / "install.ini", ExampleReleaseDescription());
    CreateWindows();
  }
};

struct ProgressCase {
  std::int64_t entry_size;
  std::vector<int> blocks;
  std::vector<int> positions;  // after each block
  std::int64_t entry_size_after;
};

constexpr std::int64_t kGiB = std::int64_t{1} << 30;
constexpr int kGiBBlock = 1 << 30;

TEST_F(CallbackTest, BarFollowsTheEntryRoundingHalvesToEven) {
  const std::vector<ProgressCase> cases{
      {1000, {250, 250, 250, 250}, {25, 50, 75, 100}, 1000},
      {3, {1, 1, 1}, {33, 67, 100}, 3},
      {8, {1, 1, 1, 1, 1, 1, 1, 1}, {12, 25, 38, 50, 62, 75, 88, 100}, 8},
      // Announced as empty: the size becomes 1 and the bar shows full.
      {0, {10}, {1000}, 1},
      // Far beyond the range of a position: held at its end, still full.
      {0, {INT_MAX, INT_MAX}, {INT_MAX, INT_MAX}, 1},
      // Entries beyond 32 bits of size: 3 GiB and 5 GiB in blocks of 1 GiB.
      {3 * kGiB, {kGiBBlock, kGiBBlock, kGiBBlock}, {33, 67, 100}, 3 * kGiB},
      {5 * kGiB, {kGiBBlock, kGiBBlock, kGiBBlock, kGiBBlock, kGiBBlock}, {20, 40, 60, 80, 100}, 5 * kGiB},
      // Exactly 4 GiB, whose low 32 bits are 0: not taken for an empty entry.
      {4 * kGiB, {kGiBBlock}, {25}, 4 * kGiB},
  };
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "entry size " << c.entry_size);
    Form4->Done = 0;
    Form4->EntrySize = c.entry_size;
    Form4->ProgressBar1->SetPosition(0);
    std::vector<int> positions;
    for (int block : c.blocks) {
      unsigned char data[1] = {0};
      EXPECT_EQ(OnDataProcessed(data, block), 1);
      positions.push_back(Form4->ProgressBar1->Position());
    }
    EXPECT_EQ(positions, c.positions);
    EXPECT_EQ(Form4->EntrySize, c.entry_size_after);
  }
}

TEST_F(CallbackTest, TitleLineNamesTheVolumesFileName) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/media/cdrom/suite.part2.rar", "Unpacking > suite.part2.rar"},
      {"suite.r00", "Unpacking > suite.r00"},
      // ":" is an ordinary character in a file name here.
      {"/srv/disk:1/suite.r01", "Unpacking > suite.r01"},
      {"/srv/disk/a:b.rar", "Unpacking > a:b.rar"},
  };
  for (const auto& [volume, title] : cases) {
    std::string name = volume;
    EXPECT_EQ(OnVolumeChange(name.data(), 1), 1);
    EXPECT_EQ(Form4->Label3->Caption(), title);
    EXPECT_EQ(name, volume);
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(CallbackTest, MissingVolumeAsksAndCancelStops) {
  std::string name = "/media/cdrom/suite.part3.rar";
  Form4->Label3->SetCaption("Unpacking > suite.part2.rar");
  for (auto [answer, result] : {std::pair{toolkit::BoxResult::Cancel, 0},
                                std::pair{toolkit::BoxResult::Ok, 1}}) {
    boxes_.clear();
    box_answer_ = answer;
    EXPECT_EQ(OnVolumeChange(name.data(), 0), result);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "Request");
    EXPECT_EQ(boxes_[0].text,
              "Insert disk /media/cdrom/suite.part3.rar and press [Enter] or [Q]");
    EXPECT_EQ(boxes_[0].buttons, toolkit::BoxButtons::OkCancel);
    EXPECT_EQ(boxes_[0].icon, toolkit::BoxIcon::None);
  }
  EXPECT_EQ(Form4->Label3->Caption(), "Unpacking > suite.part2.rar");
}

// How many bytes of `data` the volume file holds, read from where they start.
std::size_t DataBytesIn(const std::string& volume, const std::string& data) {
  const std::size_t start = volume.find(data.substr(0, 32));
  if (start == std::string::npos) return 0;
  std::size_t n = 0;
  while (start + n < volume.size() && n < data.size() && volume[start + n] == data[n]) ++n;
  return n;
}

// An entry of 1000 bytes with 600 in the first volume: the bar reaches 60,
// the title line changes, and the bar goes on from 60 to 100 without a reset.
class SplitEntryRunTest : public ExtractionTest {};

TEST_F(SplitEntryRunTest, BarRunsOnAcrossTheChangeOfVolume) {
  const std::string data = Bytes(1000, 11);
  rar_fixture::Entry entry;
  entry.name = "split.bin";
  entry.data = data;
  rar_fixture::Options options;
  std::vector<std::string> volumes;
  fs::create_directories(start_dir_ / "probe");
  for (std::uint64_t size = 600; size < 1200 && volumes.empty(); ++size) {
    options.volume_size = size;
    auto probe = rar_fixture::WriteArchive((start_dir_ / "probe/suite.rar").string(), {entry}, options);
    if (probe.size() == 2 && DataBytesIn(ReadFile(probe[0]), data) == 600)
      volumes = WriteArchive("suite.rar", {entry}, options);
    for (const auto& file : probe) fs::remove(file);
  }
  ASSERT_EQ(volumes.size(), 2u) << "no volume size puts 600 bytes in the first volume";
  WriteRelease(fs::path(volumes[0]).filename().string());
  OpenExtractionWindow(Destination());
  Extract();

  const std::string second = "Unpacking > " + fs::path(volumes[1]).filename().string();
  std::vector<int> before, after;
  for (const auto& [title, position] : recorder_->samples) {
    if (title == "Ready...") {
      EXPECT_TRUE(after.empty());
      before.push_back(position);
    } else {
      EXPECT_EQ(title, second);
      after.push_back(position);
    }
  }
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(before.back(), 60);
  EXPECT_TRUE(std::is_sorted(after.begin(), after.end()));
  EXPECT_GT(after.front(), 60);
  EXPECT_EQ(after.back(), 100);
  EXPECT_EQ(ReadFile(start_dir_ / "dest/split.bin"), data);
  ExpectEnded();
}

}  // namespace
}  // namespace installer::testing
