// A second launch of the client while the real client, on the substitute service with
// its first page loaded, runs as the first instance. Each round runs, in alternating
// order, a fork+exec of `true` and a fork+exec of the client with a link, and times
// each until it has been reaped; the launch is also timed until the first instance
// has asked the service for the linked page. One more launch, traced, shows which
// files the second launch has mapped when it exits: never GTK or WebKit.
// Prints rows of the `make bench` table. Needs a display and a session bus.
//
//   second_launch_bench [rounds]     (default 30)
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_run.hpp"
#include "bench/table.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/service.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using corvane::bench::figure;
using corvane::bench::ratio;
using corvane::bench::row;
using corvane::bench::spread;

const std::string kClient = std::string(CORVANE_BUILD_DIR) + "/corvane";

bool logged(const corvane::test::Service& service, const std::string& request, std::size_t skip) {
  const auto lines = service.requests();
  for (std::size_t i = skip; i < lines.size(); ++i)
    if (lines[i] == request) return true;
  return false;
}

bool wait_for(const corvane::test::Service& service, const std::string& request, std::size_t skip,
              std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!logged(service, request, skip))
    if (Clock::now() > deadline)
      return false;
    else
      std::this_thread::sleep_for(100us);
  return true;
}

struct Argv {
  std::vector<std::string> texts;
  std::vector<char*> pointers;
  explicit Argv(std::vector<std::string> t) : texts(std::move(t)) {
    for (auto& text : texts)
      pointers.push_back(text.data());
    pointers.push_back(nullptr);
  }
  char** get() { return pointers.data(); }
};

// fork+exec, as a shell or a desktop launcher starts a program. Everything the child
// needs is prepared before the fork.
pid_t fork_exec(Argv& argv, Argv& env, bool traced = false) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (traced) ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execve(argv.get()[0], argv.get(), env.get());
    _exit(127);
  }
  return pid;
}

// Wall time until the child has been reaped, or nullopt when it failed.
std::optional<double> timed(Argv& argv, Argv& env) {
  const auto start = Clock::now();
  const pid_t pid = fork_exec(argv, env);
  if (pid <= 0) return std::nullopt;
  int status = 0;
  if (corvane::test::wait_child(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return std::nullopt;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the launch under ptrace and reads its memory map at the exit stop, when every
// library it ever loaded (and did not unload) is still mapped.
std::string maps_at_exit(Argv& argv, Argv& env) {
  const pid_t pid = fork_exec(argv, env, true);
  if (pid <= 0) return {};
  std::string maps;
  int status = 0;
  bool options_set = false;
  while (corvane::test::wait_child(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    int deliver = 0;
    if (!options_set) { // the stop after exec
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
      options_set = true;
    } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
      maps.assign(std::istreambuf_iterator<char>(in), {});
    } else {
      deliver = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
  return maps;
}

} // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
  corvane::test::Service service;
  if (!service.ready()) {
    std::fprintf(stderr, "the substitute service did not start\n");
    return 1;
  }
  corvane::bench::Run first;
  const std::size_t mark = service.requests().size();
  if (!first.start(kClient, {"corvane://start"}) ||
      !wait_for(service, "GET /loaded", mark, 30000ms)) {
    std::fprintf(stderr, "the first instance did not load its page\n");
    return 1;
  }
  std::this_thread::sleep_for(1s); // past the first page's own late work

  // The second launch sees the first instance's folders, as it would in a session.
  Argv env(first.profile().environment("second-launch"));
  Argv bare({"/bin/true"});
  std::vector<double> launch_ms, routed_ms, true_ms;
  int failures = 0;
  for (int round = 0; round < rounds; ++round) {
    // Alternate pages, so that a request left over from the last round never counts.
    const std::string path = round % 2 ? "chat" : "inbox";
    Argv launch({kClient, "corvane://" + path});
    const auto once = [&] {
      const std::size_t skip = service.requests().size();
      const auto start = Clock::now();
      const auto ms = timed(launch, env);
      if (!ms || !wait_for(service, "GET /" + path, skip, 10000ms)) return ++failures, void();
      launch_ms.push_back(*ms);
      routed_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      std::this_thread::sleep_for(300ms); // the routed page loads before the next round
    };
    const auto baseline = [&] {
      if (auto ms = timed(bare, env)) true_ms.push_back(*ms);
    };
    if (round % 2) {
      baseline();
      once();
    } else {
      once();
      baseline();
    }
  }
  const auto ours = spread(launch_ms), theirs = spread(true_ms);
  row("second launch, whole process (vs fork+exec of true)", figure(ours, "ms"),
      figure(theirs, "ms"), ratio(ours, theirs), "<= 5 ms");
  row("second launch until the first instance requests the linked page",
      figure(spread(routed_ms), "ms"), "-", "-", "-");

  Argv traced({kClient, "corvane://inbox"});
  const std::string maps = maps_at_exit(traced, env);
  std::string found;
  for (const char* library : {"libgtk-3", "libgdk-3", "libwebkit2gtk", "libjavascriptcoregtk",
                              "libcorvane_gtk", "libcurl", "libarchive", "libsodium"})
    if (maps.find(library) != std::string::npos)
      found += std::string(found.empty() ? "" : ", ") + library;
  row("second launch maps GTK, WebKit or the updater (/proc/<pid>/maps at exit)",
      maps.empty()    ? "could not be read"
      : found.empty() ? "no"
                      : "YES: " + found,
      "-", "-", "never");
  if (failures) std::printf("note: %d second launches failed or were not routed\n", failures);
  return failures || !found.empty() || maps.empty() ? 1 : 0;
}
