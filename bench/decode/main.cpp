// Decode throughput of our RAR engine against libarchive, in one run, on the
// same compressed archives, written at run time by the fixture writer into a
// temporary folder on a tmpfs: 256 MiB unpacked (half text-like, half binary)
// in 64 entries of 4 MiB, as RAR 5 and as RAR 2.9 archives.
//  - to memory: our decoders driven directly over each entry's packed data,
//    every byte's CRC32 checked, against archive_read_data into a buffer;
//  - extracting to the tmpfs: the binding's RAR_EXTRACT against
//    archive_read_extract;
//  - the same content in 50 MB volumes against the single archive (the
//    binding's RAR_TEST);
//  - peak memory of a child process testing 10 against 100,000 entries;
//  - every compressed archive of the fixture set (tests/rar/data,
//    tests/rar_engine/samples) that both read, to memory (RAR_TEST);
//  - the class limit: the same content compressed by libdeflate (level 6)
//    and zstd (level 3), decoded to memory with the same CRC32 check, their
//    packed sizes beside ours.
// Prints medians of the CPU time each side takes and ratios (ours /
// libarchive throughput: goal 1.5, moonshot 2; ours / libdeflate: goal 0.6,
// moonshot 0.8); a decoder that does not exist yet makes its measures "n/a".
// Asserts nothing about timings.
// Usage: bench_decode [megabytes] [repetitions]   (default 256 and 3)
//        bench_decode --fixture-set                (only the fixture set)
//        bench_decode --old                        (only RAR 1.5 beside RAR 2.0)
//        bench_decode --test|--extract ARCHIVE     (the binding alone on one
//                                                   archive, for a profiler)
// (BENCH_DIR: where to work; by default /dev/shm when it is a tmpfs with
// room, else a tmpfs mounted for the run, else /tmp)
#include <archive.h>
#include <archive_entry.h>
#include <libdeflate.h>
#include <zstd.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "bench/decode/old_decoders.h"
#include "rar/rar_unit.h"
#include "rar/crc32.h"
#include "rar/decoder.h"
#include "tools/rar_fixture/fixture_content.h"
#include "tools/rar_fixture/rar_fixture_writer.h"

namespace fs = std::filesystem;
namespace rar = installer::rar;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kDictionary = 4 << 20;
constexpr long kTmpfsMagic = 0x01021994;

// ---- Timing -------------------------------------------------------------------

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Seconds of one run of `work`, or nothing when it failed. Each side is timed
// by the CPU time of this process (user and system: the writes into the
// tmpfs count), which other work on a shared machine disturbs far less than
// the time on the clock.
std::optional<double> Time(const std::function<bool()>& work) {
  double start = CpuSeconds();
  bool ok = work();
  double seconds = CpuSeconds() - start;
  if (!ok) return std::nullopt;
  return seconds;
}

// ---- Our engine: the decoders driven directly -----------------------------------

bool DecoderExists(unsigned version) {
  rar::DecodeStatus status;
  return rar::MakeDecoder(version, kDictionary, status) != nullptr;
}

// An entry's packed parts, read from the volume files.
class PartsInput : public rar::PackedInput {
 public:
  PartsInput(const std::vector<int>& files, const std::vector<rar_fixture::PackedPart>& parts)
      : files_(files), parts_(parts) {}
  std::ptrdiff_t Read(std::uint8_t* buffer, std::size_t size) override {
    while (part_ < parts_.size() && done_ == parts_[part_].size) {
      ++part_;
      done_ = 0;
    }
    if (part_ == parts_.size()) return 0;
    const auto& p = parts_[part_];
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, p.size - done_));
    ssize_t got = pread(files_[p.volume], buffer, n, static_cast<off_t>(p.offset + done_));
    if (got <= 0) return -1;
    done_ += static_cast<std::uint64_t>(got);
    return got;
  }

 private:
  const std::vector<int>& files_;
  const std::vector<rar_fixture::PackedPart>& parts_;
  std::size_t part_ = 0;
  std::uint64_t done_ = 0;
};

class CrcSink : public rar::OutputSink {
 public:
  bool Write(const std::uint8_t* data, std::size_t size) override {
    crc = rar::Crc32(crc, data, size);
    bytes += size;
    return true;
  }
  std::uint32_t crc = 0;
  std::uint64_t bytes = 0;
};

// Unpacks every entry to memory, checking its size and CRC32.
bool EngineToMemory(const std::vector<std::string>& volumes,
                    const std::vector<rar_fixture::EntryLayout>& layout) {
  std::vector<int> files;
  for (const auto& v : volumes) files.push_back(open(v.c_str(), O_RDONLY | O_CLOEXEC));
  bool ok = std::none_of(files.begin(), files.end(), [](int fd) { return fd < 0; });
  std::map<unsigned, std::unique_ptr<rar::Decoder>> decoders;
  for (const auto& entry : layout) {
    if (!ok) break;
    if (entry.version == 0) continue;
    auto& decoder = decoders[entry.version];
    rar::DecodeStatus status = rar::DecodeStatus::kOk;
    if (!decoder) decoder = rar::MakeDecoder(entry.version, entry.dictionary, status);
    if (!decoder) {
      ok = false;
      break;
    }
    PartsInput in(files, entry.parts);
    CrcSink sink;
    status = decoder->Decode(in, sink, entry.unpacked_size, entry.solid);
    ok = status == rar::DecodeStatus::kOk && sink.bytes == entry.unpacked_size && sink.crc == entry.crc;
    if (!ok) std::fprintf(stderr, "bench_decode: our decoder failed on %s\n", entry.name.c_str());
  }
  for (int fd : files)
    if (fd >= 0) close(fd);
  return ok;
}

// ---- Our engine: the binding -----------------------------------------------------

int OnVolume(char*, int mode) { return mode == RAR_VOL_NOTIFY ? 1 : 0; }

// The bytes the binding hands over, counted: a run must hand over all.
std::uint64_t handed_over = 0;
int OnData(unsigned char*, int size) {
  handed_over += static_cast<std::uint64_t>(size);
  return 1;
}

// Tests or extracts (below the current folder) every entry; false on any
// failure, or when `expected` is given and not that many bytes came out.
// `versions` gets the compression version of each compressed entry.
bool Binding(const std::string& archive, int operation, std::vector<unsigned>* versions = nullptr,
             std::optional<std::uint64_t> expected = std::nullopt) {
  RAROpenArchiveData open{};
  open.ArcName = const_cast<char*>(archive.c_str());
  open.OpenMode = RAR_OM_EXTRACT;
  HANDLE h = RAROpenArchive(&open);
  if (open.OpenResult != 0) return false;
  RARSetChangeVolProc(h, OnVolume);
  RARSetProcessDataProc(h, OnData);
  handed_over = 0;
  RARHeaderData header{};
  int r;
  bool ok = true;
  while ((r = RARReadHeader(h, &header)) == 0) {
    if (versions != nullptr && header.Method != 0x30) versions->push_back(header.UnpVer);
    if (RARProcessFile(h, operation, nullptr, nullptr) != 0) ok = false;
  }
  RARCloseArchive(h);
  if (expected && handed_over != *expected) {
    std::fprintf(stderr, "bench_decode: %s gave %llu bytes, not %llu\n", archive.c_str(),
                 static_cast<unsigned long long>(handed_over), static_cast<unsigned long long>(*expected));
    ok = false;
  }
  return ok && r == ERAR_END_ARCHIVE;
}

// ---- libarchive -------------------------------------------------------------------

archive* OpenWithLibarchive(const std::vector<std::string>& volumes) {
  archive* a = archive_read_new();
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
  std::vector<const char*> names;
  for (const auto& v : volumes) names.push_back(v.c_str());
  names.push_back(nullptr);
  if (archive_read_open_filenames(a, names.data(), 1 << 16) != ARCHIVE_OK) {
    archive_read_free(a);
    return nullptr;
  }
  return a;
}

// Reads every entry into a buffer; the unpacked size in `bytes`.
bool LibarchiveToMemory(const std::vector<std::string>& volumes, std::uint64_t* bytes = nullptr) {
  archive* a = OpenWithLibarchive(volumes);
  if (a == nullptr) return false;
  static std::vector<char> buffer(1 << 18);
  archive_entry* entry;
  int r;
  bool ok = true;
  std::uint64_t total = 0;
  // A name that does not convert to the locale's characters only warns.
  while (ok && ((r = archive_read_next_header(a, &entry)) == ARCHIVE_OK || r == ARCHIVE_WARN)) {
    la_ssize_t n;
    while ((n = archive_read_data(a, buffer.data(), buffer.size())) > 0) total += static_cast<std::uint64_t>(n);
    if (n < 0) ok = false;
  }
  ok = ok && r == ARCHIVE_EOF;
  archive_read_free(a);
  if (bytes != nullptr) *bytes = total;
  return ok;
}

// Extracts every entry below the current folder.
bool LibarchiveExtract(const std::vector<std::string>& volumes) {
  archive* a = OpenWithLibarchive(volumes);
  if (a == nullptr) return false;
  archive_entry* entry;
  int r;
  bool ok = true;
  while (ok && ((r = archive_read_next_header(a, &entry)) == ARCHIVE_OK || r == ARCHIVE_WARN))
    ok = archive_read_extract(a, entry, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM) >= ARCHIVE_WARN;
  ok = ok && r == ARCHIVE_EOF;
  archive_read_free(a);
  return ok;
}

// ---- Where to work -------------------------------------------------------------------

bool IsRoomyTmpfs(const std::string& dir, std::uint64_t need) {
  struct statfs st {};
  return statfs(dir.c_str(), &st) == 0 && st.f_type == kTmpfsMagic &&
         static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_bsize) >= need;
}

struct WorkFolder {
  fs::path root;
  bool mounted = false;
  bool tmpfs = false;
  ~WorkFolder() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
    if (mounted) {
      umount(root.c_str());
      fs::remove(root, ignored);
    }
  }
};

void MakeWorkFolder(WorkFolder& work, std::uint64_t need) {
  const char* chosen = std::getenv("BENCH_DIR");
  std::string base = chosen != nullptr ? chosen : IsRoomyTmpfs("/dev/shm", need) ? "/dev/shm" : "/tmp";
  std::string tmpl = base + "/bench_decode_XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) std::exit(1);
  work.root = tmpl;
  if (chosen == nullptr && base == "/tmp" && !IsRoomyTmpfs(tmpl, need)) {
    std::string size = "size=" + std::to_string(need / (1 << 20) + 64) + "m";
    work.mounted = mount("tmpfs", tmpl.c_str(), "tmpfs", 0, size.c_str()) == 0;
  }
  work.tmpfs = IsRoomyTmpfs(tmpl, 0);
  std::printf("working in %s (%s)\n", tmpl.c_str(),
              work.tmpfs ? (work.mounted ? "a tmpfs mounted for the run" : "a tmpfs")
                         : "not a tmpfs: extraction times include the disk");
}

// ---- Reporting -------------------------------------------------------------------------

std::string Ratio(std::optional<double> ratio) {
  if (!ratio) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", *ratio);
  return text;
}

void Result(const std::string& measure, std::optional<double> ratio, const std::string& goal) {
  std::printf("result | %s | %s | %s\n", measure.c_str(), Ratio(ratio).c_str(), goal.c_str());
}

constexpr const char* kSpeedGoal = ">= 1.5 (moonshot 2)";

// Peak resident memory (KiB) of a child that tests `archive` through the
// binding; nothing if it failed.
std::optional<long> PeakMemory(const std::string& self, const std::string& archive) {
  pid_t pid = fork();
  if (pid == 0) {
    execl(self.c_str(), self.c_str(), "--test", archive.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return usage.ru_maxrss;
}

// ---- The fixture set ------------------------------------------------------------------

// First volumes (or single archives) of the fixture set with all their volumes.
std::vector<std::vector<std::string>> FixtureArchives() {
  std::vector<std::vector<std::string>> sets;
  const std::regex later_part(R"(\.part0*([2-9]|[1-9][0-9]+)\.rar$)", std::regex::icase);
  const std::regex part(R"(^(.*)\.part0*([0-9]+)\.rar$)", std::regex::icase);
  for (const char* dir : {"/tests/rar/data", "/tests/rar_engine/samples"}) {
    fs::path root = fs::path(SOURCE_DIR) / fs::path(dir).relative_path();
    if (!fs::exists(root)) continue;
    std::vector<fs::path> files;
    for (const auto& f : fs::recursive_directory_iterator(root))
      if (f.is_regular_file()) files.push_back(f.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      std::string name = f.string();
      if (f.extension() != ".rar" || std::regex_search(name, later_part) || name.find("/fuzz/") != std::string::npos)
        continue;
      std::vector<std::string> volumes{name};
      std::smatch m;
      if (std::regex_match(name, m, part)) {
        for (int k = 2;; ++k) {
          bool found = false;
          for (const fs::path& g : files) {
            std::smatch n;
            std::string gs = g.string();
            if (std::regex_match(gs, n, part) && n[1] == m[1].str() && std::stoi(n[2]) == k) {
              volumes.push_back(gs);
              found = true;
            }
          }
          if (!found) break;
        }
      } else {
        std::string stem = name.substr(0, name.size() - 4);
        for (int k = 0; k < 100; ++k) {
          char ext[8];
          std::snprintf(ext, sizeof ext, ".r%02d", k);
          if (!fs::exists(stem + ext)) break;
          volumes.push_back(stem + ext);
        }
      }
      sets.push_back(volumes);
    }
  }
  return sets;
}

// Seconds per run of `work`: runs it until 0.2 s have gone by (3 times at least), the best run.
std::optional<double> Best(const std::function<bool()>& work) {
  double best = 1e9, spent = 0;
  for (int runs = 0; runs < 3 || spent < 0.2; ++runs) {
    auto t = Time(work);
    if (!t) return std::nullopt;
    best = std::min(best, *t);
    spent += *t;
    if (runs > 1000) break;
  }
  return best;
}

void FixtureSet() {
  std::printf("\nfixture set (compressed archives both read; to memory, ours = binding RAR_TEST):\n");
  double log_sum = 0;
  int counted = 0, skipped = 0;
  for (const auto& volumes : FixtureArchives()) {
    std::string name = fs::relative(volumes[0], SOURCE_DIR).string();
    std::uint64_t unpacked = 0;
    if (!LibarchiveToMemory(volumes, &unpacked) || unpacked == 0) continue;
    std::vector<unsigned> versions;
    bool ours_reads = Binding(volumes[0], RAR_TEST, &versions, unpacked);
    if (ours_reads && versions.empty()) continue;  // stored only
    bool decoders = std::all_of(versions.begin(), versions.end(), DecoderExists);
    if (!ours_reads || !decoders) {
      std::printf("  %-58s n/a (%s)\n", name.c_str(), decoders ? "our engine fails" : "no decoder yet");
      ++skipped;
      continue;
    }
    auto ours = Best([&] { return Binding(volumes[0], RAR_TEST, nullptr, unpacked); });
    auto theirs = Best([&] { return LibarchiveToMemory(volumes); });
    if (!ours || !theirs) continue;
    double ratio = *theirs / *ours;
    std::printf("  %-58s %9.1f KB  ours %7.1f MB/s  libarchive %7.1f MB/s  ratio %.3f\n", name.c_str(),
                unpacked / 1e3, unpacked / 1e6 / *ours, unpacked / 1e6 / *theirs, ratio);
    log_sum += std::log(ratio);
    ++counted;
  }
  std::printf("  %d archives measured, %d not (yet) read by our engine\n", counted, skipped);
  Result("decode, fixture set (geometric mean), ours / libarchive",
         counted > 0 ? std::optional<double>(std::exp(log_sum / counted)) : std::nullopt, kSpeedGoal);
}

// ---- The large archives -------------------------------------------------------------------

struct Large {
  std::string label;  // "RAR 5", "RAR 2.9"
  unsigned version;
  std::vector<std::string> single, volumes;
  std::vector<rar_fixture::EntryLayout> layout;
  std::uint64_t packed_bytes = 0;  // of the single archive
};

// Our engine and libarchive on one of the large archives, side by side.
void Measure(const Large& large, double unpacked, int repetitions, const fs::path& out) {
  bool ours_exists = DecoderExists(large.version);
  std::printf("\n%s: our decoder %s\n", large.label.c_str(), ours_exists ? "present" : "missing (n/a)");
  std::vector<double> engine, lib_memory, binding_extract, lib_extract, binding_single, binding_volumes;
  bool failed = false;
  auto in_folder = [&](const std::function<bool()>& work) -> std::optional<double> {
    fs::remove_all(out);
    fs::create_directories(out);
    fs::path back = fs::current_path();
    fs::current_path(out);
    auto t = Time(work);
    fs::current_path(back);
    fs::remove_all(out);
    return t;
  };
  auto add = [&](std::vector<double>& runs, std::optional<double> t) {
    if (t) runs.push_back(*t);
    else failed = true;
  };
  for (int i = 0; i < repetitions; ++i) {
    add(lib_memory, Time([&] { return LibarchiveToMemory(large.single); }));
    add(lib_extract, in_folder([&] { return LibarchiveExtract(large.single); }));
    if (!ours_exists) continue;
    add(engine, Time([&] { return EngineToMemory(large.single, large.layout); }));
    std::uint64_t all = static_cast<std::uint64_t>(unpacked);
    add(binding_extract, in_folder([&] { return Binding(large.single[0], RAR_EXTRACT, nullptr, all); }));
    add(binding_single, Time([&] { return Binding(large.single[0], RAR_TEST, nullptr, all); }));
    add(binding_volumes, Time([&] { return Binding(large.volumes[0], RAR_TEST, nullptr, all); }));
  }
  if (failed) std::printf("  some runs failed; their measures are n/a\n");
  auto speed = [&](const char* what, const std::vector<double>& runs) {
    if (runs.size() == static_cast<std::size_t>(repetitions))
      std::printf("  %-40s median %.3f s CPU (%.0f MB/s)\n", what, Median(runs), unpacked / 1e6 / Median(runs));
    else
      std::printf("  %-40s n/a\n", what);
  };
  speed("ours, decoders to memory:", engine);
  speed("libarchive, archive_read_data:", lib_memory);
  speed("ours, binding RAR_EXTRACT:", binding_extract);
  speed("libarchive, archive_read_extract:", lib_extract);
  speed("ours, binding RAR_TEST, one archive:", binding_single);
  speed("ours, binding RAR_TEST, 50 MB volumes:", binding_volumes);
  auto ratio = [&](const std::vector<double>& peer, const std::vector<double>& ours) -> std::optional<double> {
    std::size_t n = static_cast<std::size_t>(repetitions);
    if (peer.size() != n || ours.size() != n) return std::nullopt;
    return Median(peer) / Median(ours);
  };
  Result("decode to memory, " + large.label + ", ours / libarchive", ratio(lib_memory, engine), kSpeedGoal);
  Result("extract to tmpfs, " + large.label + ", ours / libarchive", ratio(lib_extract, binding_extract), kSpeedGoal);
  // Time of the volume set over time of the single archive.
  Result("decode, " + large.label + ", 50 MB volumes / one archive (time)", ratio(binding_volumes, binding_single),
         "<= 1.05");
}

// ---- The class limit: libdeflate and zstd on the same content ------------------------------

// One general-purpose codec over the content's files: each file packed once,
// then every entry's file decoded to memory and its CRC32 checked, as our
// decoders are measured.
struct Codec {
  std::string label;
  std::vector<std::string> packed;  // per source file
  std::function<bool(const std::string& packed, std::uint8_t* out, std::size_t size)> decode;
};

Codec Libdeflate(const std::vector<std::string>& contents) {
  Codec c{"libdeflate " LIBDEFLATE_VERSION_STRING ", level 6", {}, {}};
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
  for (const std::string& content : contents) {
    std::string packed(libdeflate_deflate_compress_bound(compressor, content.size()), '\0');
    packed.resize(libdeflate_deflate_compress(compressor, content.data(), content.size(), packed.data(),
                                              packed.size()));
    c.packed.push_back(std::move(packed));
  }
  libdeflate_free_compressor(compressor);
  c.decode = [](const std::string& packed, std::uint8_t* out, std::size_t size) {
    static libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    std::size_t got = 0;
    return libdeflate_deflate_decompress(decompressor, packed.data(), packed.size(), out, size, &got) ==
               LIBDEFLATE_SUCCESS &&
           got == size;
  };
  return c;
}

Codec Zstd(const std::vector<std::string>& contents) {
  Codec c{std::string("zstd ") + ZSTD_versionString() + ", level 3", {}, {}};
  for (const std::string& content : contents) {
    std::string packed(ZSTD_compressBound(content.size()), '\0');
    std::size_t n = ZSTD_compress(packed.data(), packed.size(), content.data(), content.size(), 3);
    packed.resize(ZSTD_isError(n) ? 0 : n);
    c.packed.push_back(std::move(packed));
  }
  c.decode = [](const std::string& packed, std::uint8_t* out, std::size_t size) {
    static ZSTD_DCtx* context = ZSTD_createDCtx();
    std::size_t n = ZSTD_decompressDCtx(context, out, size, packed.data(), packed.size());
    return !ZSTD_isError(n) && n == size;
  };
  return c;
}

// Decodes every entry (entry i holds file i % files) with `codec` to memory,
// each checked against its file's CRC32; false when a decode or a check fails.
bool CodecToMemory(const Codec& codec, const std::vector<std::string>& contents,
                   const std::vector<std::uint32_t>& crcs, std::size_t entries) {
  std::vector<std::uint8_t> out(contents.front().size());
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t k = i % contents.size();
    const std::size_t size = contents[k].size();
    if (!codec.decode(codec.packed[k], out.data(), size)) return false;
    if (rar::Crc32(0, out.data(), size) != crcs[k]) return false;
  }
  return true;
}

// The codecs and our decoders (to memory, as in Measure) timed side by side:
// each repetition runs every one of them once, so that a change in the
// machine's speed during the run touches every side alike.
void ClassLimit(const std::vector<Large>& large, const std::vector<std::string>& contents,
                std::size_t entries, int repetitions) {
  double unpacked = 0;
  for (std::size_t i = 0; i < entries; ++i) unpacked += static_cast<double>(contents[i % contents.size()].size());
  std::printf("\nthe same content, to memory, CRC32 checked (class limit; every side in each repetition):\n");
  std::vector<Codec> codecs{Libdeflate(contents), Zstd(contents)};
  std::vector<std::uint32_t> crcs;
  for (const std::string& content : contents)
    crcs.push_back(rar::Crc32(0, reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
  std::vector<std::vector<double>> codec_runs(codecs.size()), our_runs(large.size());
  for (int r = 0; r < repetitions; ++r) {
    for (std::size_t c = 0; c < codecs.size(); ++c)
      if (auto t = Time([&] { return CodecToMemory(codecs[c], contents, crcs, entries); })) codec_runs[c].push_back(*t);
    for (std::size_t i = 0; i < large.size(); ++i)
      if (DecoderExists(large[i].version))
        if (auto t = Time([&] { return EngineToMemory(large[i].single, large[i].layout); })) our_runs[i].push_back(*t);
  }
  auto median = [&](const std::vector<double>& runs) {
    return runs.size() == static_cast<std::size_t>(repetitions) ? std::optional<double>(Median(runs)) : std::nullopt;
  };
  auto line = [&](const std::string& label, std::optional<double> t, double packed) {
    if (t)
      std::printf("  %-40s median %.3f s CPU (%.0f MB/s), packed %.1f %%\n", (label + ":").c_str(), *t,
                  unpacked / 1e6 / *t, 100 * packed / unpacked);
    else
      std::printf("  %-40s n/a, packed %.1f %%\n", (label + ":").c_str(), 100 * packed / unpacked);
  };
  const std::optional<double> deflate_time = median(codec_runs.front());
  for (std::size_t c = 0; c < codecs.size(); ++c) {
    double packed = 0;
    for (std::size_t i = 0; i < entries; ++i) packed += static_cast<double>(codecs[c].packed[i % contents.size()].size());
    line(codecs[c].label, median(codec_runs[c]), packed);
  }
  for (std::size_t i = 0; i < large.size(); ++i) {
    const std::optional<double> ours = median(our_runs[i]);
    line("ours, " + large[i].label, ours, large[i].single.empty() ? 0 : static_cast<double>(large[i].packed_bytes));
    Result("decode to memory, " + large[i].label + ", ours / libdeflate (same content)",
           ours && deflate_time ? std::optional<double>(*deflate_time / *ours) : std::nullopt,
           ">= 0.6 (moonshot 0.8)");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");  // entry names are UTF-8
  if (argc == 3 && std::string(argv[1]) == "--test") return Binding(argv[2], RAR_TEST) ? 0 : 1;
  if (argc == 3 && std::string(argv[1]) == "--extract") return Binding(argv[2], RAR_EXTRACT) ? 0 : 1;
  if (argc == 2 && std::string(argv[1]) == "--old") {
    OldDecodersSideBySide();
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--fixture-set") {
    FixtureSet();
    return 0;
  }
  const int megabytes = argc > 1 ? std::atoi(argv[1]) : 256;
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 3;
  if (megabytes < 8 || repetitions <= 0) {
    std::fprintf(stderr, "usage: bench_decode [megabytes (8 or more)] [repetitions]\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string self = fs::canonical("/proc/self/exe");
  const std::uint64_t unpacked = static_cast<std::uint64_t>(megabytes) << 20;
  WorkFolder work;
  MakeWorkFolder(work, unpacked * 3 + (512ull << 20));
  const fs::path& root = work.root;

  // The content: 4 files of 4 MB (or less), 2 text-like and 2 binary, each
  // named by many entries; the writer packs each file once per archive, and
  // every entry is decoded on its own (the archives are not solid).
  const std::size_t file_size = std::min<std::uint64_t>(4 << 20, unpacked / 8);
  std::vector<std::string> sources, contents;
  for (int k = 0; k < 4; ++k) {
    std::string path = (root / ("source" + std::to_string(k))).string();
    std::string data = k < 2 ? rar_fixture::TextContent(file_size, 17 + k)
                             : rar_fixture::BinaryContent(file_size, 31 + k);
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<long>(data.size()));
    sources.push_back(path);
    contents.push_back(std::move(data));
  }
  std::vector<rar_fixture::Entry> entries;
  for (std::uint64_t i = 0; i * file_size < unpacked; ++i) {
    rar_fixture::Entry e;
    bool text = i % 4 < 2;
    e.name = "data/d" + std::to_string(i / 16) + "/file" + std::to_string(i) + (text ? ".txt" : ".bin");
    e.source_path = sources[i % 4];
    entries.push_back(e);
  }
  const double total = static_cast<double>(entries.size() * file_size);

  // (An older format joins this list, and so every table below, once the
  // fixture writer can write it.)
  std::vector<Large> large{{"RAR 5", 50, {}, {}, {}}, {"RAR 2.9", 29, {}, {}, {}}};
  for (Large& l : large) {
    rar_fixture::Options options;
    options.format = l.version == 50 ? rar_fixture::Format::kRar5 : rar_fixture::Format::kRar4;
    options.compression = rar_fixture::Compression::kLz;
    options.method = 1;
    options.dictionary_size = kDictionary;
    std::string stem = l.version == 50 ? "rar5" : "rar29";
    auto start = Clock::now();
    l.single = rar_fixture::WriteArchive((root / (stem + ".rar")).string(), entries, options, &l.layout);
    l.packed_bytes = fs::file_size(l.single[0]);
    options.volume_size = 50'000'000;
    options.part_digits = 2;
    l.volumes = rar_fixture::WriteArchive((root / (stem + "_vol.rar")).string(), entries, options);
    std::printf("%s archive: %zu entries, %.0f MB unpacked, %.0f MB packed, %zu volumes of 50 MB; "
                "written in %.1f s\n",
                l.label.c_str(), entries.size(), total / 1e6, fs::file_size(l.single[0]) / 1e6, l.volumes.size(),
                std::chrono::duration<double>(Clock::now() - start).count());
  }
  for (const std::string& s : sources) fs::remove(s);

  for (const Large& l : large) Measure(l, total, repetitions, root / "out");
  ClassLimit(large, contents, entries.size(), repetitions);
  contents.clear();
  for (Large& l : large) {
    for (const auto& f : l.single) fs::remove(f);
    for (const auto& f : l.volumes) fs::remove(f);
  }

  // Peak memory: 10 against 100,000 small compressed entries.
  std::printf("\npeak memory of a child testing every entry (binding RAR_TEST), dictionary %llu KiB:\n",
              static_cast<unsigned long long>(kDictionary >> 10));
  for (const Large& l : large) {
    rar_fixture::Options options;
    options.format = l.version == 50 ? rar_fixture::Format::kRar5 : rar_fixture::Format::kRar4;
    options.compression = rar_fixture::Compression::kLz;
    options.dictionary_size = kDictionary;
    auto list = [&](int count) {
      std::vector<rar_fixture::Entry> v;
      for (int i = 0; i < count; ++i) {
        rar_fixture::Entry e;
        e.name = "m/d" + std::to_string(i / 1000) + "/f" + std::to_string(i);
        e.data = rar_fixture::TextContent(100 + i % 50, static_cast<std::uint32_t>(i));
        v.push_back(std::move(e));
      }
      return v;
    };
    std::optional<long> few, many;
    if (DecoderExists(l.version)) {
      std::string a = rar_fixture::WriteArchive((root / "few.rar").string(), list(10), options).front();
      std::string b = rar_fixture::WriteArchive((root / "many.rar").string(), list(100000), options).front();
      few = PeakMemory(self, a);
      many = PeakMemory(self, b);
      fs::remove(a);
      fs::remove(b);
    }
    if (few && many)
      std::printf("  %s: 10 entries %ld KiB, 100,000 entries %ld KiB\n", l.label.c_str(), *few, *many);
    else
      std::printf("  %s: n/a\n", l.label.c_str());
    Result("decode peak memory, " + l.label + ", 100,000 / 10 entries",
           few && many ? std::optional<double>(static_cast<double>(*many) / static_cast<double>(*few))
                       : std::nullopt,
           "<= 1.10");
  }

  FixtureSet();
  OldDecodersSideBySide();
  return 0;
}
