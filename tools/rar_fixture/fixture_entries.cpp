#include "tools/rar_fixture/fixture_entries.h"

#include <utility>

namespace rar_fixture {

Entry File(const std::string& name, std::string data) {
  Entry e;
  e.name = name;
  e.data = std::move(data);
  return e;
}

Entry Folder(const std::string& name) {
  Entry e;
  e.name = name;
  e.directory = true;
  e.mode = 0755;
  return e;
}

Entry Symlink(const std::string& name, const std::string& target) {
  Entry e;
  e.name = name;
  e.symlink_target = target;
  e.mode = 0777;
  return e;
}

Entry Hardlink(const std::string& name, const std::string& target, std::string data) {
  Entry e = File(name, std::move(data));
  e.hardlink_target = target;
  return e;
}

Entry Copy(const std::string& name, const std::string& target) {
  Entry e;
  e.name = name;
  e.copy_target = target;
  return e;
}

}  // namespace rar_fixture
