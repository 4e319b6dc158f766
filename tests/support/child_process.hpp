// Signalling and waiting for a child that the caller started. kill(2) and waitpid(2)
// read a pid <= 0 as a process group or as every process: kill(-1, SIGTERM) run as
// root ends every process on the machine, and waitpid(-1, ...) reaps somebody else's
// child. An unset or failed pid (-1 from a failed fork or spawn, 0 from a fixture
// that never started its child) is therefore refused here, never passed on.
#pragma once

#include <errno.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

namespace corvane::test {

// kill(pid, sig), or -1 with errno ESRCH when pid names no single process.
inline int signal_child(pid_t pid, int sig) {
  if (pid <= 0) {
    errno = ESRCH;
    return -1;
  }
  return kill(pid, sig);
}

// waitpid(pid, status, options), or -1 with errno ECHILD when pid names no single
// process.
inline pid_t wait_child(pid_t pid, int* status, int options) {
  if (pid <= 0) {
    errno = ECHILD;
    return -1;
  }
  return waitpid(pid, status, options);
}

} // namespace corvane::test
