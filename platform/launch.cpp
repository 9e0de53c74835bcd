#include "platform/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/directory.h"

namespace installer::platform {

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  const std::string current = CurrentDirectory();
  if (current.empty()) return path;
  return current == "/" ? "/" + path : current + "/" + path;
}

std::string DefaultSearchPath() {
  const size_t size = confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/usr/local/bin:/usr/bin:/bin";
  std::string path(size, '\0');
  confstr(_CS_PATH, path.data(), size);
  path.resize(size - 1);
  return path;
}

// Writes the whole of one int to `fd`, ignoring failures (child side only).
void ReportErrno(int fd, int error) {
  const char* bytes = reinterpret_cast<const char*>(&error);
  size_t done = 0;
  while (done < sizeof error) {
    const ssize_t n = write(fd, bytes + done, sizeof error - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Runs in the grandchild, after fork: only async-signal-safe calls.
[[noreturn]] void ExecDetached(const char* path, char* const argv[], const char* directory,
                               int report_fd) {
  // Keep the report descriptor above the standard ones, close-on-exec.
  int report = fcntl(report_fd, F_DUPFD_CLOEXEC, 3);
  if (report < 0) report = report_fd;

  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);  // fails harmlessly for some

  if (directory[0] != '\0' && chdir(directory) != 0) {
    ReportErrno(report, errno);
    _exit(127);
  }
  const int null_fd = open("/dev/null", O_RDWR);
  if (null_fd < 0) {
    ReportErrno(report, errno);
    _exit(127);
  }
  dup2(null_fd, STDIN_FILENO);
  dup2(null_fd, STDOUT_FILENO);
  if (null_fd > STDERR_FILENO && null_fd != report) close(null_fd);
  // Close every other descriptor of this process, the report one excepted.
  if (report > 3) {
    close_range(3, static_cast<unsigned>(report) - 1, 0);
  }
  close_range(static_cast<unsigned>(report) + 1, UINT_MAX, 0);

  execv(path, argv);
  ReportErrno(report, errno);
  _exit(127);
}

}  // namespace

std::string FindProgram(const std::string& name) {
  if (name.empty()) return std::string();
  if (name.find('/') != std::string::npos) {
    return IsExecutableFile(name) ? Absolute(name) : std::string();
  }
  const char* env = getenv("PATH");
  const std::string search = env != nullptr ? std::string(env) : DefaultSearchPath();
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type colon = search.find(':', start);
    const std::string folder =
        search.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    const std::string candidate = folder.empty() ? name : folder + "/" + name;
    if (IsExecutableFile(candidate)) return Absolute(candidate);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return std::string();
}

bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& working_directory) {
  const std::string path =
      program.find('/') != std::string::npos ? program : FindProgram(program);
  if (path.empty()) return false;

  // Everything the children need is made before fork(): after it, only
  // async-signal-safe calls are made.
  std::vector<std::string> strings;
  strings.reserve(args.size() + 1);
  strings.push_back(program);
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(strings.size() + 1);
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;

  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    close(report[0]);
    setsid();
    const pid_t grandchild = fork();
    if (grandchild < 0) {
      ReportErrno(report[1], errno);
      _exit(127);
    }
    if (grandchild > 0) _exit(0);
    ExecDetached(path.c_str(), argv.data(), working_directory.c_str(), report[1]);
  }

  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The report pipe closes without a word when the exec succeeds (close-on-
  // exec), and carries an errno value when anything before it failed.
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  return got == 0;
}

}  // namespace installer::platform
