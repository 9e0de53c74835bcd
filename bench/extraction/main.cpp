// Times extraction through the archive binding, with a data callback doing the
// progress bar's arithmetic, against `bsdtar -xf` of the same archive, in one
// run: one large stored archive (1 GiB unpacked in 4096 entries by default);
// the same content in 50 MB volumes against the single archive; and the peak
// memory of an extracting child process for 10 against 100,000 entries.
// Prints medians, best times and ratios (goals: 1.10, 1.05 and memory within
// 10 %); asserts nothing about timings.
// Usage: bench_extraction [entries] [entry_kib] [repetitions]
// (BENCH_DIR: where to work; by default /dev/shm when it has room, else /tmp)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rar/rar_unit.h"
#include "tools/rar_fixture/rar_fixture_writer.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The progress bar's arithmetic, as the extraction window's data callback
// does it: one division, one multiplication, one addition, one rounding.
double done = 0;
std::int64_t entry_size = 0;
int position = 0;

int OnData(unsigned char*, int size) {
  if (entry_size == 0) entry_size = 1;
  done += static_cast<double>(size) / entry_size * 100;
  position = static_cast<int>(std::nearbyint(done));
  return 1;
}

int OnVolume(char*, int mode) { return mode == RAR_VOL_NOTIFY ? 1 : 0; }

// Extracts `archive` below the current directory; false on any failure.
bool Extract(const std::string& archive) {
  RAROpenArchiveData open{};
  std::vector<char> comment(16384);
  open.ArcName = const_cast<char*>(archive.c_str());
  open.OpenMode = RAR_OM_EXTRACT;
  open.CmtBuf = comment.data();
  open.CmtBufSize = static_cast<unsigned>(comment.size());
  HANDLE h = RAROpenArchive(&open);
  if (open.OpenResult != 0) return false;
  RARSetChangeVolProc(h, OnVolume);
  RARSetProcessDataProc(h, OnData);
  RARHeaderData header{};
  int r;
  bool ok = true;
  while ((r = RARReadHeader(h, &header)) == 0) {
    done = 0;
    entry_size = static_cast<std::int64_t>(std::uint64_t{header.UnpSizeHigh} << 32 | header.UnpSize);
    position = 0;
    if (RARProcessFile(h, RAR_EXTRACT, nullptr, nullptr) != 0) ok = false;
  }
  RARCloseArchive(h);
  return ok && r == ERAR_END_ARCHIVE;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Timing {
  std::vector<double> runs;
  double median() const { return Median(runs); }
  double best() const { return *std::min_element(runs.begin(), runs.end()); }
};

// Times `work` run in a fresh folder `dir`, which is removed afterwards (not
// timed); everything is flushed to disk before each run.
template <typename Work>
double TimeIn(const fs::path& dir, Work work) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  sync();
  fs::path back = fs::current_path();
  fs::current_path(dir);
  auto start = Clock::now();
  bool ok = work();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  fs::current_path(back);
  fs::remove_all(dir);
  if (!ok) {
    std::fprintf(stderr, "bench_extraction: an extraction failed\n");
    std::exit(1);
  }
  return seconds;
}

std::vector<rar_fixture::Entry> Entries(const fs::path& source, int count, int per_folder) {
  std::vector<rar_fixture::Entry> entries;
  for (int i = 0; i < count; ++i) {
    if (i % per_folder == 0) {
      rar_fixture::Entry folder;
      folder.name = "data/d" + std::to_string(i / per_folder);
      folder.directory = true;
      folder.mode = 0755;
      entries.push_back(folder);
    }
    rar_fixture::Entry e;
    e.name = "data/d" + std::to_string(i / per_folder) + "/file" + std::to_string(i) + ".bin";
    e.source_path = source.string();
    entries.push_back(e);
  }
  return entries;
}

// Peak resident memory (KiB) of a child process that extracts `archive`.
long PeakMemory(const std::string& self, const std::string& archive, const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  pid_t pid = fork();
  if (pid == 0) {
    execl(self.c_str(), self.c_str(), "--extract", archive.c_str(), dir.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  fs::remove_all(dir);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_extraction: the extracting child failed\n");
    std::exit(1);
  }
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--extract") {
    std::string archive = fs::absolute(argv[2]);
    fs::current_path(argv[3]);
    return Extract(archive) ? 0 : 1;
  }
  const int entries = argc > 1 ? std::atoi(argv[1]) : 4096;
  const int entry_kib = argc > 2 ? std::atoi(argv[2]) : 256;
  const int repetitions = argc > 3 ? std::atoi(argv[3]) : 3;
  if (entries <= 0 || entry_kib <= 0 || repetitions <= 0) {
    std::fprintf(stderr, "usage: bench_extraction [entries] [entry_kib] [repetitions]\n");
    return 2;
  }
  std::string self = fs::canonical("/proc/self/exe");
  // In memory when there is room, so that the disk's write-back does not
  // blur the comparison; BENCH_DIR chooses another place.
  std::string base = std::getenv("BENCH_DIR") ? std::getenv("BENCH_DIR")
                     : fs::space("/dev/shm").available > (4ull << 30) ? "/dev/shm"
                                                                      : "/tmp";
  std::string tmpl = base + "/bench_extraction_XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  fs::path root = tmpl;
  std::printf("working in %s\n", root.c_str());

  // The content: one block of pseudo-random bytes stored under many names.
  fs::path source = root / "source.bin";
  {
    std::vector<char> block(static_cast<std::size_t>(entry_kib) * 1024);
    unsigned x = 12345;
    for (char& c : block) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
    std::ofstream(source, std::ios::binary).write(block.data(), static_cast<long>(block.size()));
  }
  auto list = Entries(source, entries, 256);
  rar_fixture::Options single;
  rar_fixture::Options volumes;
  volumes.volume_size = 50'000'000;
  volumes.part_digits = 2;
  auto start = Clock::now();
  std::string one = rar_fixture::WriteArchive((root / "one.rar").string(), list, single).front();
  auto parts = rar_fixture::WriteArchive((root / "vol.rar").string(), list, volumes);
  double unpacked = static_cast<double>(entries) * entry_kib * 1024;
  std::printf("archives: %d entries, %.0f MB unpacked; %zu volumes of 50 MB; written in %.1f s\n",
              entries, unpacked / 1e6, parts.size(),
              std::chrono::duration<double>(Clock::now() - start).count());

  Timing binding, bsdtar, volume_set;
  std::string bsdtar_command = "bsdtar -xf " + one;
  for (int i = 0; i < repetitions; ++i) {
    binding.runs.push_back(TimeIn(root / "out", [&] { return Extract(one); }));
    bsdtar.runs.push_back(TimeIn(root / "out", [&] { return std::system(bsdtar_command.c_str()) == 0; }));
    volume_set.runs.push_back(TimeIn(root / "out", [&] { return Extract(parts.front()); }));
  }
  std::printf("binding, one archive:   median %.3f s, best %.3f s (%.0f MB/s)\n", binding.median(),
              binding.best(), unpacked / 1e6 / binding.median());
  std::printf("bsdtar -xf:             median %.3f s, best %.3f s\n", bsdtar.median(), bsdtar.best());
  std::printf("binding, 50 MB volumes: median %.3f s, best %.3f s\n", volume_set.median(),
              volume_set.best());
  std::printf("ratio binding / bsdtar:         %.3f median, %.3f best (goal <= 1.10)\n",
              binding.median() / bsdtar.median(), binding.best() / bsdtar.best());
  std::printf("ratio volumes / one archive:    %.3f median, %.3f best (goal <= 1.05)\n",
              volume_set.median() / binding.median(), volume_set.best() / binding.best());
  std::printf("result | extraction, binding / bsdtar -xf | %.3f | <= 1.10\n",
              binding.median() / bsdtar.median());
  std::printf("result | extraction, 50 MB volumes / one archive | %.3f | <= 1.05\n",
              volume_set.median() / binding.median());
  fs::remove(one);
  for (const auto& p : parts) fs::remove(p);

  // Peak memory: 10 against 100,000 small entries.
  {
    std::vector<char> small(100, 'm');
    std::ofstream(source, std::ios::binary | std::ios::trunc).write(small.data(), 100);
  }
  std::string few = rar_fixture::WriteArchive((root / "few.rar").string(), Entries(source, 10, 1000), single).front();
  std::string many = rar_fixture::WriteArchive((root / "many.rar").string(), Entries(source, 100000, 1000), single).front();
  long few_kib = PeakMemory(self, few, root / "out");
  long many_kib = PeakMemory(self, many, root / "out");
  std::printf("peak memory: 10 entries %ld KiB, 100,000 entries %ld KiB, ratio %.3f (goal within 10 %%)\n",
              few_kib, many_kib, static_cast<double>(many_kib) / static_cast<double>(few_kib));
  std::printf("result | extraction peak memory, 100,000 / 10 entries | %.3f | <= 1.10\n",
              static_cast<double>(many_kib) / static_cast<double>(few_kib));
  fs::remove_all(root);
  return 0;
}
