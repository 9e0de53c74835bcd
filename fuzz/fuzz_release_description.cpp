// Reading install.ini from arbitrary bytes: no value holds a NUL byte, a CR
// or a SUB, and the archive path always starts with the source directory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/scratch_folder.h"
#include "platform/failures.h"
#include "release/release_description.h"

namespace {

void CheckValue(const std::string& value) {
  if (value.find_first_of(std::string("\0\r\x1a", 3)) != std::string::npos) std::abort();
}

struct CheckingSink : installer::ReleaseFieldSink {
  std::string archive_path, source_directory;
  void SetTitle(const std::string& v) override { CheckValue(v); }
  void SetSubtitle(const std::string& v) override { CheckValue(v); }
  void SetInfoFileName(const std::string& v) override { CheckValue(v); }
  void SetDescriptionFileName(const std::string& v) override { CheckValue(v); }
  void SetDefaultFolderName(const std::string& v) override { CheckValue(v); }
  void SetArchivePath(const std::string& v) override { CheckValue(v); archive_path = v; }
  void SetSourceDirectory(const std::string& v) override { CheckValue(v); source_directory = v; }
  void SetRequiredMegabytes(const std::string& v) override { CheckValue(v); }
  void SetRegistryFileName(const std::string& v) override { CheckValue(v); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFolder scratch;
  scratch.Enter();
  scratch.WriteHere(installer::kReleaseDescriptionFileName,
                    std::string(reinterpret_cast<const char*>(data), size));
  CheckingSink sink;
  installer::ReadReleaseDescription("/media/cdrom", sink);
  if (sink.source_directory != "/media/cdrom/") std::abort();
  if (sink.archive_path.rfind(sink.source_directory, 0) != 0) std::abort();
  scratch.CheckAndClear();
  return 0;
}
