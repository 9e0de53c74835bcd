// The registry import that follows a completed extraction run: back to the
// start directory, and the registry editor on the release's registry file if
// it is there.
#pragma once

#include <string>

namespace installer::install {

// Makes `start_directory` current again (a failure raises EInOutError with the
// system's code, and nothing else happens), then starts the registry import
// if `registry_file_name`, relative to the start directory unless it is a full
// path, names an existing file. A missing file is passed over in silence.
void ImportRegistryAfterExtraction(const std::string& start_directory,
                                   const std::string& registry_file_name);

// Starts the registry editor on `file_name`, detached, in the current
// directory, with the name (unchanged, unquoted, wildcards and all) as its one
// parameter, and does not wait for it: "regedit" from the search path if there
// is one, otherwise Wine's editor as "wine regedit NAME". When neither is at
// hand, or the start fails, nothing is started and nothing is said.
void LaunchRegistryImport(const std::string& file_name);

}  // namespace installer::install
