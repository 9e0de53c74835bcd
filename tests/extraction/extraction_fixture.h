// What the extraction tests share: a start folder with the release, archives
// from our fixture writer, the way through the install path to the extract
// button, a recorder of what the run shows, and a stand-in registry editor.
#pragma once

#include <QObject>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/window_test_support.h"
#include "tools/rar_fixture/fixture_entries.h"
#include "tools/rar_fixture/rar_fixture_writer.h"

namespace installer::testing {

// The entries of archive fixtures.
using rar_fixture::Copy;
using rar_fixture::File;
using rar_fixture::Folder;
using rar_fixture::Hardlink;
using rar_fixture::Symlink;

inline const char kReadyStatus[] = "- press [extract] button when ready -";

// `size` bytes that do not repeat in any short run (a wrong offset shows).
std::string Bytes(std::size_t size, unsigned seed);

// Observes a run from inside it: every text painted on the status line (the
// run paints it directly), and, each time the data callback lets messages be
// processed, the title line and the bar's position.
class RunRecorder : public QObject {
 public:
  RunRecorder();
  ~RunRecorder() override;

  std::vector<std::string> painted_status;           // consecutive repeats dropped
  std::vector<std::pair<std::string, int>> samples;  // (title line, position), repeats dropped
  std::function<void()> on_sample;                   // runs at every sample
  // Runs at every new status text, as it is painted: between the run's
  // library calls (after a header read, before the entry is processed).
  std::function<void(const std::string&)> on_status;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTimer timer_;
};

// A tmpfs mounted by the test, unmounted at its end.
class TmpfsMount {
 public:
  TmpfsMount(const std::filesystem::path& where, const std::string& options);
  ~TmpfsMount();
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
};

// One start of the stand-in registry editor: its working directory and arguments.
struct EditorCall {
  std::string directory;
  std::vector<std::string> args;
  bool operator==(const EditorCall&) const = default;
};

class ExtractionTest : public WindowSetTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // install.ini naming the archive (line 6) and the registry file (line 8).
  void WriteRelease(const std::string& archive_line, const std::string& registry_line = "");
  // Writes an archive into the start folder; returns its volumes, full paths.
  std::vector<std::string> WriteArchive(const std::string& name,
                                        const std::vector<rar_fixture::Entry>& entries,
                                        const rar_fixture::Options& options = {});
  // Creates the windows and goes the install path up to the extraction
  // window, with `destination` made current as the destination window does.
  void OpenExtractionWindow(const std::filesystem::path& destination);
  // Clicks "extract"; the recorder watches the run.
  void Extract();
  // The destination folder below the start folder (created).
  std::filesystem::path Destination();

  void ExpectEnded();    // window hidden, main window enabled, back in the start folder
  void ExpectStopped();  // window up with the button disabled, main window disabled

  // Stand-in editors on the search path, which holds nothing else: `name` is
  // "regedit" or "wine". Each start records itself.
  void InstallEditor(const std::string& name);
  // The starts recorded so far, once `count` of them are complete (at most
  // about ten seconds' wait).
  std::vector<EditorCall> WaitForEditorCalls(std::size_t count);

  std::unique_ptr<RunRecorder> recorder_;
  std::filesystem::path bin_dir_;
  std::filesystem::path calls_dir_;

 private:
  std::string saved_path_;
};

}  // namespace installer::testing
