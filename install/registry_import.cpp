#include "install/registry_import.h"

#include "platform/directory.h"
#include "platform/failures.h"
#include "platform/file_exists.h"
#include "platform/launch.h"

namespace installer::install {

void ImportRegistryAfterExtraction(const std::string& start_directory,
                                   const std::string& registry_file_name) {
  if (const int code = platform::ChangeDirectory(start_directory); code != 0) {
    throw EInOutError(code);
  }
  if (platform::FileExists(registry_file_name)) LaunchRegistryImport(registry_file_name);
}

void LaunchRegistryImport(const std::string& file_name) {
  if (const std::string regedit = platform::FindProgram("regedit"); !regedit.empty()) {
    platform::StartDetached(regedit, {file_name}, "");
    return;
  }
  if (const std::string wine = platform::FindProgram("wine"); !wine.empty()) {
    platform::StartDetached(wine, {"regedit", file_name}, "");
  }
}

}  // namespace installer::install
