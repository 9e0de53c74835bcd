#include "install/release_check.h"

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_set>

#include "platform/letter_case.h"
#include "rar/crc32.h"
#include "rar/sfv_list.h"
#include "rar/volume_file.h"
#include "rar/volume_names.h"

namespace installer::install {
namespace {

constexpr std::size_t kMostVolumes = 100000;  // more than any archiver makes
constexpr std::size_t kMostComplaints = 20;
constexpr std::size_t kReadSize = 128 * 1024;  // stays in the processor's cache between the read and the CRC

struct FolderAndName {
  std::string folder;  // with its final "/", empty for the current folder
  std::string name;
};

FolderAndName Split(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool IsRegularFile(const std::string& path) {
  rar::VolumeFile file;
  return file.Open(path);
}

// "name" of "name.part1.rar", "name.rar" or "name".
std::string ReleaseBaseName(const std::string& name) {
  std::string base = name;
  std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0 && base.size() > dot + 5 &&
      rar::SameButLetterCase(base.substr(dot, 5), ".part") &&
      std::all_of(base.begin() + static_cast<std::ptrdiff_t>(dot) + 5, base.end(),
                  [](char c) { return c >= '0' && c <= '9'; }))
    base.erase(dot);
  return base;
}

std::optional<std::string> FirstListInFolder(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> first;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (!rar::IsSfvName(name) || (first && name >= *first)) continue;
    if (IsRegularFile(folder + name)) first = name;
  }
  if (!first) return std::nullopt;
  return folder + *first;
}

// The names of the archive's first `count` volumes, in either naming scheme,
// in lower case.
std::unordered_set<std::string> VolumeNames(const std::string& first_volume, std::size_t count) {
  std::unordered_set<std::string> names;
  for (bool new_numbering : {true, false}) {
    std::string volume = first_volume;
    for (std::size_t i = 0; i < count; ++i) {
      names.insert(LowerCase(volume));
      volume = rar::NextVolumeName(volume, new_numbering);
    }
  }
  return names;
}

// Adds a complaint, up to kMostComplaints of them; then one that counts the rest.
void Complain(ReleaseCheckResult& result, std::size_t& count, std::string text) {
  if (++count <= kMostComplaints)
    result.complaints.push_back(std::move(text));
  else if (count == kMostComplaints + 1)
    result.complaints.push_back("more lines like these");
}

// The CRC32 of the file at `path`, read front to back; nullopt when it cannot
// be opened or read. `skipped` is set when the progress callback stops it.
std::optional<std::uint32_t> FileCrc(const std::string& path, const std::string& volume,
                                     const CheckProgress& progress, std::vector<char>& buffer,
                                     bool& skipped, std::uint64_t& bytes) {
  rar::VolumeFile file;
  if (!file.Open(path)) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(file.Size());
  std::uint32_t crc = 0;
  std::uint64_t done = 0;
  if (progress && !progress(volume, 0, size)) {
    skipped = true;
    return std::nullopt;
  }
  for (;;) {
    std::ptrdiff_t n = file.ReadSomeAt(static_cast<std::int64_t>(done), buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    crc = rar::Crc32(crc, buffer.data(), static_cast<std::size_t>(n));
    done += static_cast<std::uint64_t>(n);
    bytes += static_cast<std::uint64_t>(n);
    if (progress && !progress(volume, done, size)) {
      skipped = true;
      return std::nullopt;
    }
  }
  return crc;
}

}  // namespace

std::string FindChecksumList(const std::string& archive_path) {
  const FolderAndName archive = Split(platform::MatchLetterCase(archive_path));
  const std::string named = platform::MatchLetterCase(archive.folder + ReleaseBaseName(archive.name) + ".sfv");
  if (IsRegularFile(named)) return named;
  return FirstListInFolder(archive.folder).value_or("");
}

ReleaseCheckResult CheckReleaseVolumes(const std::string& archive_path,
                                       const CheckProgress& progress) {
  ReleaseCheckResult result;
  result.list_path = FindChecksumList(archive_path);
  if (result.list_path.empty()) return result;
  const std::string list_name = Split(result.list_path).name;
  rar::SfvList list;
  if (!rar::ReadSfvList(result.list_path, list)) {
    result.complaints.push_back(list_name + ": cannot be read");
    return result;
  }
  const FolderAndName archive = Split(platform::MatchLetterCase(archive_path));
  const std::unordered_set<std::string> names =
      VolumeNames(archive.name, std::min(list.lines.size() + 1, kMostVolumes));
  std::vector<const rar::SfvLine*> volumes;
  // The lines passed over, said in the order of the list: a line that is no
  // name and CRC32 (`other` empty) or one that names no volume of the archive.
  struct PassedOver {
    int line_number;
    const rar::SfvLine* other;
  };
  std::vector<PassedOver> passed_over;
  for (int number : list.bad_lines) passed_over.push_back({number, nullptr});
  for (const rar::SfvLine& line : list.lines) {
    if (names.count(LowerCase(line.name)) != 0)
      volumes.push_back(&line);
    else
      passed_over.push_back({line.line_number, &line});
  }
  std::stable_sort(passed_over.begin(), passed_over.end(),
                   [](const PassedOver& a, const PassedOver& b) { return a.line_number < b.line_number; });
  std::size_t complaints = 0;
  for (const PassedOver& line : passed_over) {
    if (complaints > kMostComplaints) break;  // the rest are said as "more lines like these"
    const std::string where = list_name + ": line " + std::to_string(line.line_number);
    Complain(result, complaints,
             line.other == nullptr ? where + " is not a name and a CRC32"
                                   : where + " names " + line.other->name + ", not a volume of the archive");
  }
  if (volumes.empty()) return result;

  std::vector<char> buffer(kReadSize);
  for (const rar::SfvLine* line : volumes) {
    const std::string path = platform::MatchLetterCase(archive.folder + line->name);
    bool skipped = false;
    std::optional<std::uint32_t> crc =
        FileCrc(path, line->name, progress, buffer, skipped, result.bytes_checked);
    if (skipped) {
      result.end = ReleaseCheckEnd::kSkipped;
      return result;
    }
    if (!crc || *crc != line->crc) {
      result.end = crc ? ReleaseCheckEnd::kMismatch : ReleaseCheckEnd::kMissing;
      result.volume = line->name;
      return result;
    }
  }
  result.end = ReleaseCheckEnd::kGood;
  return result;
}

}  // namespace installer::install
