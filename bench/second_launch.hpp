// Child processes for the second-launch benchmarks: the real client started with a
// given environment, without a shell in between.
#pragma once

#include <spawn.h>

#include <string>
#include <vector>

#include "tests/support/child_process.hpp"

namespace corvane::bench {

inline const std::string& client_path() {
  static const std::string path = std::string(CORVANE_BUILD_DIR) + "/corvane";
  return path;
}

// The child's id, or -1 when it could not be started.
inline pid_t start(const std::string& program, std::vector<std::string> args, char** env) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (auto& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), env) != 0) return -1;
  return pid;
}

// Its wait status once it has ended; -1 when it never started.
inline int run(const std::string& program, std::vector<std::string> args, char** env) {
  const pid_t pid = start(program, std::move(args), env);
  if (pid < 0) return -1;
  int status = 0;
  corvane::test::wait_child(pid, &status, 0);
  return status;
}

} // namespace corvane::bench
