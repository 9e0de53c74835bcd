// Temporary folders and mounts made by the tests, removed again at the end.
#pragma once

#include <string>

namespace installer::platform::test_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A mount made with mount(8); unmounted when it goes out of scope. ok() is
// false (with the reason in error()) when the system refused it.
class TestMount {
 public:
  // Runs: mount -t TYPE -o OPTIONS SOURCE TARGET
  TestMount(const std::string& type, const std::string& options, const std::string& source,
            const std::string& target);
  ~TestMount();
  TestMount(const TestMount&) = delete;
  TestMount& operator=(const TestMount&) = delete;
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  std::string target_;
  bool ok_ = false;
  std::string error_;
};

void MakeFolder(const std::string& path);
void WriteFile(const std::string& path, std::size_t bytes);
// Runs a shell command; returns its exit status (-1 when it did not run).
int RunShell(const std::string& command);

}  // namespace installer::platform::test_support
