// Child processes for the tests of the real client binary.
#pragma once

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/child_process.hpp"

namespace corvane::test {

struct Spawn {
  std::vector<std::string> args;                        // args[0] is the program path
  std::vector<std::pair<std::string, std::string>> env; // set in the child only
  std::string working_directory;                        // empty: the test's own
  std::vector<std::string> unset = {};                  // variables removed in the child
  std::string stderr_file = {};                         // empty: the test's own stream
};

inline pid_t spawn(const Spawn& what) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const auto& name : what.unset)
    unsetenv(name.c_str());
  for (const auto& [name, value] : what.env)
    setenv(name.c_str(), value.c_str(), 1);
  if (!what.stderr_file.empty()) {
    const int fd = open(what.stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(126);
  }
  if (!what.working_directory.empty() && chdir(what.working_directory.c_str()) != 0) _exit(126);
  std::vector<char*> argv;
  for (const auto& arg : what.args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// The exit status, or nullopt when the process is still running at the deadline
// (it is then killed) or is no child of ours (a pid <= 0 among them). Only a guard against hangs;
// no test measures speed with it.
inline std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t ended = wait_child(pid, &status, WNOHANG);
    if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (ended < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() > deadline) {
      signal_child(pid, SIGKILL);
      wait_child(pid, nullptr, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The user the tests act as when they need another user than the one they run as.
inline uid_t nobody() {
  const passwd* entry = getpwnam("nobody");
  return entry ? entry->pw_uid : 65534;
}

inline const std::string& client_binary() {
  static const std::string path = std::string(CORVANE_BUILD_DIR) + "/corvane";
  return path;
}

} // namespace corvane::test
