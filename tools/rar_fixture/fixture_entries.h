// The entries that tests, fuzz seeds and the whole-program tests' archives are
// made of, built one way everywhere: a file with its data, a folder, a
// symbolic link, a hard link and a file copy.
#pragma once

#include <string>

#include "tools/rar_fixture/rar_fixture_writer.h"

namespace rar_fixture {

Entry File(const std::string& name, std::string data);
Entry Folder(const std::string& name);
Entry Symlink(const std::string& name, const std::string& target);
// A hard link (RAR 5) or a copy (RAR 5) of the file stored as `target`;
// `data`, if any, is stored with the link as a damaged writer might.
Entry Hardlink(const std::string& name, const std::string& target, std::string data = "");
Entry Copy(const std::string& name, const std::string& target);

}  // namespace rar_fixture
