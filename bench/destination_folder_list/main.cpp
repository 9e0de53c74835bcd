// Times filling the folder list (TDirectoryListBox, on Qt's offscreen
// platform) with a folder of many subfolders, up to the list being laid out
// and painted, against the shell's `find DIR -mindepth 1 -maxdepth 1 -type d
// | sort -f`, measured in the same run. Prints the median and best of several
// repetitions and the ratio (goal: 2 or less).
// Usage: bench_destination_folder_list [count] [repetitions]
#include <sys/stat.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/directory_list_box.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 7;
  if (count <= 0 || repetitions <= 0) {
    std::fprintf(stderr, "usage: bench_destination_folder_list [count] [repetitions]\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  QApplication application(qt_argc, argv);

  char pattern[] = "/tmp/bench_destination_folder_list.XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string base = pattern;
  const std::string dir = base + "/many";
  const std::string empty = base + "/empty";
  mkdir(dir.c_str(), 0755);
  mkdir(empty.c_str(), 0755);
  // Subfolders in mixed case, so that folding matters, and a file for every
  // tenth of them, which the list passes over.
  for (int i = 0; i < count; ++i) {
    const std::string name = dir + "/" + (i % 3 == 0 ? "Folder_" : "folder_") +
                             std::to_string((i * 7919LL) % 1000003);
    if (mkdir(name.c_str(), 0755) != 0) std::perror(name.c_str());
    if (i % 10 == 9) {
      if (FILE* f = std::fopen((name + ".txt").c_str(), "w")) std::fclose(f);
    }
  }

  installer::toolkit::TDirectoryListBox list;
  list.setGeometry(0, 0, 241, 167);
  list.show();
  QApplication::processEvents();

  const std::string command =
      "find '" + dir + "' -mindepth 1 -maxdepth 1 -type d | sort -f > /dev/null";
  std::vector<double> ours;
  std::vector<double> shell;
  int entries = 0;
  for (int r = 0; r < repetitions; ++r) {
    list.SetDirectory(empty);
    QApplication::processEvents();

    Clock::time_point start = Clock::now();
    list.SetDirectory(dir);
    QApplication::processEvents();  // layout and painting of the visible entries
    ours.push_back(Seconds(start));
    entries = list.EntryCount();

    start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "find | sort failed\n");
    shell.push_back(Seconds(start));
  }
  list.SetDirectory("/");
  std::system(("rm -rf '" + base + "'").c_str());

  const double ours_median = Median(ours);
  const double shell_median = Median(shell);
  std::printf("subfolders: %d (entries %d), repetitions: %d\n", count, entries, repetitions);
  std::printf("folder list    : median %.3f ms, best %.3f ms\n", ours_median * 1e3,
              *std::min_element(ours.begin(), ours.end()) * 1e3);
  std::printf("find | sort -f : median %.3f ms, best %.3f ms\n", shell_median * 1e3,
              *std::min_element(shell.begin(), shell.end()) * 1e3);
  std::printf("ratio (ours / shell, medians): %.3f (goal <= 2)\n", ours_median / shell_median);
  std::printf("result | folder list of %d subfolders / find and sort -f | %.3f | <= 2\n", count,
              ours_median / shell_median);
  return 0;
}
