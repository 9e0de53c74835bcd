// Times loading a large text file into the viewer: ShowTextFile of a 20 MB,
// 400,000-line file (made by the bench in a temporary release folder, with
// text and code-page art), from the call up to the viewer's text view being
// painted, against the toolkit's own bulk load of the same text,
// QPlainTextEdit::setPlainText of the decoded text up to its first paint,
// measured in the same run. Both run on Qt's offscreen platform, each load in
// a process of its own (this program started again), so that each one's peak
// memory (ru_maxrss) is its own; the two take turns. Before the timed load
// each view is already on screen (the viewer with a small file), so both
// times are the loading and the painting only.
// Prints each one's median and best time, the ratio of the medians (goal:
// 1.5 or less) and each one's peak memory.
// Usage: bench_viewer [repetitions]   (default 5)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/window_set.h"
#include "toolkit/application.h"
#include "toolkit/memo.h"
#include "toolkit/text_codec.h"
#include "ui/viewer_window.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLines = 400000;
constexpr int kLineBytes = 48;  // and CR LF: 20,000,000 bytes in all

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Lines of text and art: a number, words and runs of the code page's block,
// shade and line characters, never a CR, LF, NUL or byte 26.
std::string MakeText() {
  static const char* const kWords[] = {"release", "install", "volume", "archive", "greets",
                                       "crew",    "nfo",     "music",  "size",    "date"};
  std::string text;
  text.reserve(std::size_t(kLines) * (kLineBytes + 2));
  unsigned state = 12345;
  const auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
  for (int i = 0; i < kLines; ++i) {
    std::string line = std::to_string(i) + ": ";
    while (line.size() < kLineBytes) {
      if (next() % 3 == 0) {
        const char art = char(0xB0 + next() % 0x30);
        line.append(1 + next() % 6, art);
      } else {
        line += kWords[next() % 10];
      }
      line += ' ';
    }
    line.resize(kLineBytes);
    text += line;
    text += "\r\n";
  }
  return text;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Runs the event loop until `widget` has been painted.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
  void Reset() { painted_ = false; }
  void Wait() {
    while (!painted_) QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && event->type() == QEvent::Paint) painted_ = true;
    return false;
  }

 private:
  QWidget* widget_;
  bool painted_ = false;
};

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One load into the viewer, in the release folder `release`.
int RunViewer(int argc, char** argv, const std::string& release) {
  if (chdir(release.c_str()) != 0) return 1;
  installer::toolkit::TApplication application(argc, argv);
  application.SetTitle("Installer");
  installer::CreateWindowSet(application);
  installer::Form5->ShowTextFile("small.nfo");
  PaintWatch watch(installer::Form5->Memo1->viewport());
  watch.Wait();
  watch.Reset();
  const Clock::time_point start = Clock::now();
  installer::Form5->ShowTextFile("big.nfo");
  watch.Wait();
  std::printf("%.6f %d\n", SecondsSince(start), installer::Form5->Memo1->LineCount());
  std::fflush(stdout);
  std::_Exit(0);  // the measurement is done; no teardown
}

// One load of the same text into a QPlainTextEdit of the viewer's size and face.
int RunPeer(int argc, char** argv, const std::string& release) {
  QApplication application(argc, argv);
  const std::string bytes = ReadFile(release + "/big.nfo");
  std::string lines;
  lines.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    lines += bytes[i];
  }
  if (!lines.empty() && lines.back() == '\n') lines.pop_back();
  const QString text = installer::toolkit::FromOemText(lines);
  QPlainTextEdit edit;
  edit.setReadOnly(true);
  edit.setLineWrapMode(QPlainTextEdit::NoWrap);
  edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont face("DejaVu Sans Mono");
  face.setPixelSize(12);
  edit.setFont(face);
  edit.resize(651, 700);
  edit.setPlainText("small");
  edit.show();
  PaintWatch watch(edit.viewport());
  watch.Wait();
  watch.Reset();
  const Clock::time_point start = Clock::now();
  edit.setPlainText(text);
  watch.Wait();
  std::printf("%.6f %d\n", SecondsSince(start), edit.blockCount());
  std::fflush(stdout);
  std::_Exit(0);
}

struct Run {
  double seconds = 0;
  int lines = 0;
  long peak_kib = 0;
};

// Starts this program again in `mode` and reads its time, lines and peak memory.
bool RunChild(const char* mode, const std::string& release, Run& run) {
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char self[] = "/proc/self/exe";
  std::string mode_arg = mode;
  std::string release_arg = release;
  char* args[] = {self, mode_arg.data(), release_arg.data(), nullptr};
  pid_t pid;
  const int spawned = posix_spawn(&pid, self, &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return false;
  }
  std::string output;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, std::size_t(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  run.peak_kib = usage.ru_maxrss;
  return std::sscanf(output.c_str(), "%lf %d", &run.seconds, &run.lines) == 2;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 3 && std::strcmp(argv[1], "viewer") == 0) return RunViewer(1, argv, argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "peer") == 0) return RunPeer(1, argv, argv[2]);
  const int repetitions = argc > 1 ? std::atoi(argv[1]) : 5;
  if (repetitions <= 0) {
    std::fprintf(stderr, "usage: bench_viewer [repetitions]\n");
    return 2;
  }

  char pattern[] = "/tmp/bench_viewer.XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string release = pattern;
  const std::string text = MakeText();
  WriteFile(release + "/big.nfo", text);
  WriteFile(release + "/small.nfo", "small\r\n");
  WriteFile(release + "/install.ini",
            "Bench\r\nViewer\r\nbig.nfo\r\nsmall.nfo\r\nBench\r\nbench.rar\r\n1\r\nbench.reg\r\n");
  // The shortest tune: one track that ends at once.
  WriteFile(release + "/install.mid",
            std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xFF\x2F\0", 26));

  std::vector<double> viewer_times, peer_times;
  long viewer_peak = 0, peer_peak = 0;
  int viewer_lines = 0, peer_lines = 0;
  for (int r = 0; r < repetitions; ++r) {
    Run viewer, peer;
    if (!RunChild("viewer", release, viewer) || !RunChild("peer", release, peer)) {
      std::fprintf(stderr, "a load failed\n");
      std::system(("rm -rf '" + release + "'").c_str());
      return 1;
    }
    viewer_times.push_back(viewer.seconds);
    peer_times.push_back(peer.seconds);
    viewer_peak = std::max(viewer_peak, viewer.peak_kib);
    peer_peak = std::max(peer_peak, peer.peak_kib);
    viewer_lines = viewer.lines;
    peer_lines = peer.lines;
  }
  std::system(("rm -rf '" + release + "'").c_str());

  const double viewer_median = Median(viewer_times);
  const double peer_median = Median(peer_times);
  std::printf("file: %zu bytes, %d lines; repetitions: %d\n", text.size(), kLines, repetitions);
  std::printf("viewer (ShowTextFile)      : median %.1f ms, best %.1f ms, %d lines, peak memory %.1f MiB\n",
              viewer_median * 1e3, *std::min_element(viewer_times.begin(), viewer_times.end()) * 1e3,
              viewer_lines, viewer_peak / 1024.0);
  std::printf("QPlainTextEdit setPlainText: median %.1f ms, best %.1f ms, %d lines, peak memory %.1f MiB\n",
              peer_median * 1e3, *std::min_element(peer_times.begin(), peer_times.end()) * 1e3,
              peer_lines, peer_peak / 1024.0);
  std::printf("ratio (viewer / setPlainText, medians): %.3f (goal <= 1.5)\n", viewer_median / peer_median);
  std::printf("result | viewer load of 20 MB until painted / QPlainTextEdit::setPlainText | %.3f | <= 1.5\n",
              viewer_median / peer_median);
  std::printf("result | viewer peak memory / QPlainTextEdit::setPlainText | %.3f | (printed only)\n",
              static_cast<double>(viewer_peak) / static_cast<double>(peer_peak));
  return 0;
}
