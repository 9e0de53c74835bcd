// The drive list from an arbitrary recorded mount table: a list or
// std::runtime_error; every drive's root is an absolute mount point without a
// final "/" (but "/"), the roots are sorted and unique, and the drive root of
// each root among them is the root itself. The probe answers without the
// system, so that nothing of this machine is touched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/scratch_folder.h"
#include "platform/drives.h"

namespace {

using installer::platform::BlockDevice;

// Answers from the device's name, so that every kind comes up.
class NameProbe : public installer::platform::SystemProbe {
 public:
  bool IsRemovable(const BlockDevice& device) const override {
    return device.source.find("sd") != std::string::npos;
  }
  bool IsOptical(const BlockDevice& device) const override {
    return device.source.find("sr") != std::string::npos;
  }
  std::optional<std::string> Label(const BlockDevice& device) const override {
    if (device.source.size() % 3 == 0) return std::nullopt;
    return device.source;
  }
  bool IsFolder(const std::string& path) const override { return path.size() % 5 != 4; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFolder scratch;
  scratch.Enter();
  scratch.WriteHere("mountinfo", std::string(reinterpret_cast<const char*>(data), size));
  std::vector<installer::platform::Drive> drives;
  try {
    drives = installer::platform::ListDrivesFrom("mountinfo", NameProbe());
  } catch (const std::runtime_error&) {
    scratch.CheckAndClear();
    return 0;
  }
  std::vector<std::string> roots;
  for (const auto& drive : drives) {
    const std::string& root = drive.root;
    if (root.empty() || root[0] != '/') std::abort();
    if (root.size() > 1 && root.back() == '/') std::abort();
    if (!roots.empty() && !(roots.back() < root)) std::abort();
    roots.push_back(root);
    installer::platform::EntryText(drive);
  }
  for (const std::string& root : roots) {
    if (installer::platform::DriveRootAmong(root, roots) != root) std::abort();
  }
  scratch.CheckAndClear();
  return 0;
}
