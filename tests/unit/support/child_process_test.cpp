// The helpers refuse every pid that names more than one process. Signal 0 sends
// nothing, so these cases are safe to run even against a plain kill(2).
#include "tests/support/child_process.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace corvane::test {
namespace {

// A child that has ended but is not yet reaped.
pid_t ended_child() {
  const pid_t pid = fork();
  if (pid == 0) _exit(7);
  siginfo_t info{};
  waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  return pid;
}

TEST(ChildProcess, RefusesPidsThatNameAGroupOrEveryProcess) {
  const pid_t child = ended_child();
  ASSERT_GT(child, 0);
  for (const pid_t pid : {pid_t{-1}, pid_t{0}, -getpgrp()}) {
    SCOPED_TRACE(pid);
    errno = 0;
    EXPECT_EQ(signal_child(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    errno = 0;
    EXPECT_EQ(wait_child(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
  // Nothing above reaped it: it is still ours to wait for.
  int status = 0;
  ASSERT_EQ(wait_child(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(ChildProcess, PassesAChildsOwnPidOn) {
  const pid_t pid = fork();
  if (pid == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  EXPECT_EQ(signal_child(pid, 0), 0);
  EXPECT_EQ(wait_child(pid, nullptr, WNOHANG), 0);
  EXPECT_EQ(signal_child(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(wait_child(pid, &status, 0), pid);
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

} // namespace
} // namespace corvane::test
