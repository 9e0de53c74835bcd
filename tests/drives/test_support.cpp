#include "test_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace installer::platform::test_support {

TempDir::TempDir() {
  std::string pattern = "/tmp/drives_test.XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  // Mounts below are gone by now; --one-file-system keeps rm out of one left over.
  RunShell("rm -rf --one-file-system '" + path_ + "'");
}

int RunShell(const std::string& command) {
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TestMount::TestMount(const std::string& type, const std::string& options,
                     const std::string& source, const std::string& target)
    : target_(target) {
  std::string command = "mount -t " + type;
  if (!options.empty()) command += " -o " + options;
  command += " '" + source + "' '" + target + "' 2>&1";
  const int status = RunShell(command + " >/dev/null");
  ok_ = status == 0;
  if (!ok_) error_ = "cannot mount " + type + " on " + target + " (" + command + ")";
}

TestMount::~TestMount() {
  if (ok_) RunShell("umount '" + target_ + "'");
}

void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0) throw std::runtime_error("mkdir failed: " + path);
}

void WriteFile(const std::string& path, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  const std::string block(4096, 'x');
  for (std::size_t left = bytes; left > 0;) {
    const std::size_t n = left < block.size() ? left : block.size();
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace installer::platform::test_support
