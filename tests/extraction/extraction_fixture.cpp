#include "tests/extraction/extraction_fixture.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <QEvent>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>
#include <thread>

#include "app/window_set.h"
#include "install/extraction_window.h"
#include "platform/directory.h"
#include "toolkit/label.h"
#include "toolkit/progress_bar.h"
#include "ui/destination_window.h"
#include "ui/main_window.h"

namespace installer::testing {

namespace fs = std::filesystem;

// The same seed gives the same bytes in every run; only the low 8 bits of each draw are kept.
std::string Bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

RunRecorder::RunRecorder() {
  Form4->installEventFilter(this);
  // A zero timer fires whenever pending messages are processed.
  timer_.setInterval(0);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    std::pair<std::string, int> sample{Form4->Label3->Caption(), Form4->ProgressBar1->Position()};
    // A sample equal to the last one is dropped, so samples holds only changes, while on_sample
    // still runs on every tick.
    if (samples.empty() || samples.back() != sample) samples.push_back(sample);
    if (on_sample) on_sample();
  });
  timer_.start();
}

RunRecorder::~RunRecorder() {
  timer_.stop();
  // Form4 may already be null if the windows are gone first; then there is no filter to remove.
  if (Form4 != nullptr) Form4->removeEventFilter(this);
}

bool RunRecorder::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Form4 && event->type() == QEvent::Paint) {
    const std::string& status = Form4->Label1->Caption();
    if (painted_status.empty() || painted_status.back() != status) {
      painted_status.push_back(status);
      if (on_status) on_status(status);
    }
  }
  // Returning false lets every event go on to Form4 unchanged.
  return false;
}

TmpfsMount::TmpfsMount(const fs::path& where, const std::string& options) : where_(where) {
  fs::create_directories(where_);
  // Needs the right to mount; on refusal mounted_ stays false and errno is left for the caller's
  // skip message.
  mounted_ = mount("tmpfs", where_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TmpfsMount::~TmpfsMount() {
  // Only a mount that succeeded is undone; MNT_DETACH detaches it even while files on it are still
  // open.
  if (mounted_) umount2(where_.c_str(), MNT_DETACH);
}

void ExtractionTest::SetUp() {
  WindowSetTest::SetUp();
  const char* path = std::getenv("PATH");
  // An unset PATH is saved as "" and restored that way in TearDown.
  saved_path_ = path != nullptr ? path : "";
  // The search path holds only the test's own stand-in programs.
  bin_dir_ = start_dir_.string() + ".bin";
  calls_dir_ = start_dir_.string() + ".calls";
  // Both folders sit beside the start folder, not inside it, so the tree of the start folder never
  // includes them.
  fs::create_directories(bin_dir_);
  fs::create_directories(calls_dir_);
  setenv("PATH", bin_dir_.c_str(), 1);
}

void ExtractionTest::TearDown() {
  // The recorder goes first, so its timer and event filter are gone before the base TearDown runs.
  recorder_.reset();
  setenv("PATH", saved_path_.c_str(), 1);
  WindowSetTest::TearDown();
  std::error_code ignored;
  fs::remove_all(bin_dir_, ignored);
  fs::remove_all(calls_dir_, ignored);
}

void ExtractionTest::WriteRelease(const std::string& archive_line, const std::string& registry_line) {
  WriteFile(start_dir_ / "install.ini", "Example Suite 2.0\r\nComplete Edition\r\nrelease.nfo\r\n"
                                        "file_id.diz\r\nExampleSuite\r\n" +
                                            archive_line + "\r\n1\r\n" + registry_line + "\r\n");
}

std::vector<std::string> ExtractionTest::WriteArchive(const std::string& name,
                                                      const std::vector<rar_fixture::Entry>& entries,
                                                      const rar_fixture::Options& options) {
  return rar_fixture::WriteArchive((start_dir_ / name).string(), entries, options);
}

fs::path ExtractionTest::Destination() {
  const fs::path destination = start_dir_ / "dest";
  fs::create_directories(destination);
  return destination;
}

void ExtractionTest::OpenExtractionWindow(const fs::path& destination) {
  CreateWindows();
  Form1->SetVisible(true);
  ClickControl(*Form1->Label4);  // install
  ASSERT_TRUE(Form2->Visible());
  ASSERT_EQ(platform::ChangeDirectory(destination.string()), 0);
  ClickControl(*Form2->Label1);  // ok
  ASSERT_TRUE(Form4->Visible());
  ASSERT_FALSE(Form1->Enabled());
  // The message loop runs until the user clicks: the window is up on the screen.
  TheApplication().ProcessMessages();
  // Created only after the window is up and pending messages are processed, so its samples start
  // with the run.
  recorder_ = std::make_unique<RunRecorder>();
}

void ExtractionTest::Extract() { ClickControl(*Form4->Label2); }

void ExtractionTest::ExpectEnded() {
  EXPECT_FALSE(Form4->Visible());
  EXPECT_TRUE(Form1->Enabled());
  EXPECT_FALSE(Form4->Label2->Enabled());
  EXPECT_EQ(Form4->ProgressBar1->Position(), 0);
  EXPECT_EQ(platform::CurrentDirectory(), start_dir_.string());
}

void ExtractionTest::ExpectStopped() {
  EXPECT_TRUE(Form4->Visible());
  EXPECT_FALSE(Form1->Enabled());
  EXPECT_FALSE(Form4->Label2->Enabled());
  EXPECT_NE(platform::CurrentDirectory(), start_dir_.string());
}

void ExtractionTest::InstallEditor(const std::string& name) {
  // Writes its record under a temporary name and moves it in place, so that a
  // record is always complete when seen.
  const fs::path script = bin_dir_ / name;
  WriteFile(script,
            "#!/bin/sh\n"
            "out=\"" + calls_dir_.string() + "/call.$$\"\n"
            "{ pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.tmp\"\n"
            "/bin/mv \"$out.tmp\" \"$out\"\n");
  // Mode 0755 makes the script runnable through the search path.
  chmod(script.c_str(), 0755);
}

std::vector<EditorCall> ExtractionTest::WaitForEditorCalls(std::size_t count) {
  std::vector<EditorCall> calls;
  // 1000 tries of 10 ms each give the ten-second limit; after the last try, whatever is complete
  // is returned, even if fewer than count.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    calls.clear();
    for (const auto& file : fs::directory_iterator(calls_dir_)) {
      // A .tmp file is still being written by the script and is left for a later try.
      if (file.path().extension() == ".tmp") continue;
      std::istringstream lines(ReadFile(file.path()));
      EditorCall call;
      std::getline(lines, call.directory);
      for (std::string arg; std::getline(lines, arg);) call.args.push_back(arg);
      calls.push_back(call);
    }
    if (calls.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return calls;
}

}  // namespace installer::testing
