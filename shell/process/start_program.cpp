#include "shell/process/start_program.hpp"

#include <cerrno>
#include <cstring>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/command_line.hpp"

extern char** environ;

namespace corvane::shell {

Result<void> check_program(const std::string& program) {
  struct stat st {};
  if (stat(program.c_str(), &st) != 0) return fail("the program does not exist");
  // Root may run anything with one execute bit; require one for every caller alike.
  if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0)
    return fail("the program is not executable");
  return success();
}

Result<void> start_program(const std::string& program, std::string_view parameters) {
  if (auto startable = check_program(program); !startable) return startable;

  std::vector<std::string> args = split_command_line(parameters);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return fail("cannot prepare the program's start");
  // A session of its own: the program outlives this process and its terminal.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(std::string("cannot start the program: ") + std::strerror(rc));
  return success();
}

} // namespace corvane::shell
