// First-instance start-up: from spawning the process until the page in its window has
// loaded (the page tells the substitute service), and the memory of the process and
// its web processes then. The client is compared with a bare WebKitGTK window on the
// same page and, when `chromium` is on the PATH, with Chromium's app mode. A
// whole-process measurement, not Google Benchmark.
//
//   first_start [runs]        (default 10; needs a display and a session bus)
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/second_launch.hpp"
#include "tests/support/service.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Parent of each process, from /proc.
std::vector<std::pair<pid_t, pid_t>> processes() {
  std::vector<std::pair<pid_t, pid_t>> out;
  DIR* dir = opendir("/proc");
  while (dirent* e = dir ? readdir(dir) : nullptr) {
    const pid_t pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t parent;
    rest >> state >> parent;
    out.emplace_back(pid, parent);
  }
  if (dir) closedir(dir);
  return out;
}

// Proportional set size: pages shared between the processes are counted once.
long pss_kib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);)
    if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
  return 0;
}

// The process and every descendant (the web and network processes).
std::vector<pid_t> tree_of(pid_t root) {
  const auto all = processes();
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (const auto& [pid, parent] : all)
      if (parent == tree[i]) tree.push_back(pid);
  return tree;
}

struct Run {
  double ms = 0;
  long pss = 0;
};

bool loaded_since(const corvane::test::Service& service, std::size_t mark) {
  const auto lines = service.requests();
  return std::find(lines.begin() + std::min(mark, lines.size()), lines.end(), "GET /loaded") !=
         lines.end();
}

Run measure(const corvane::test::Service& service, const std::string& program,
            std::vector<std::string> args) {
  const std::size_t mark = service.requests().size();
  const auto start = Clock::now();
  const pid_t pid = corvane::bench::start(program, std::move(args), environ);
  Run run;
  while (!loaded_since(service, mark)) {
    if (Clock::now() - start > std::chrono::seconds(30)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let the page settle
  const auto tree = tree_of(pid);
  for (pid_t p : tree)
    run.pss += pss_kib(p);
  corvane::test::signal_child(pid, SIGTERM);
  corvane::test::wait_child(pid, nullptr, 0);
  for (pid_t p : tree) // helpers that outlive their browser
    corvane::test::signal_child(p, SIGKILL);
  return run;
}

void report(const char* what, std::vector<Run> runs) {
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.ms < b.ms; });
  const Run& median = runs[runs.size() / 2];
  std::printf("%-22s median %7.1f ms  (min %7.1f, max %7.1f)  memory (PSS) %6.1f MiB\n", what,
              median.ms, runs.front().ms, runs.back().ms, median.pss / 1024.0);
}

const std::string& profiles_dir() {
  static const std::string dir = [] {
    char path[] = "/tmp/corvane-bench-chromium-XXXXXX";
    return std::string(mkdtemp(path) ? path : "/tmp");
  }();
  return dir;
}

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return {};
}

// A fresh profile each time (a running Chromium would take the page over), no
// background traffic, software rendering as WebKit has under Xvfb; the test
// certificate is accepted because the page is on loopback. Chromium refuses to start
// as root with its sandbox.
std::vector<std::string> chromium_args(const std::string& page) {
  static int runs = 0;
  const std::string profile = profiles_dir() + "/" + std::to_string(++runs);
  std::vector<std::string> args{"--app=" + page,
                                "--user-data-dir=" + std::string(profile),
                                "--disable-gpu",
                                "--no-first-run",
                                "--disable-background-networking",
                                "--disable-component-update",
                                "--disable-sync",
                                "--ignore-certificate-errors",
                                "--window-size=1280,860"};
  if (geteuid() == 0) args.push_back("--no-sandbox");
  return args;
}

} // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10;
  corvane::test::Service service;
  if (!service.ready()) {
    std::fprintf(stderr, "the substitute service did not start\n");
    return 1;
  }
  const std::string page = corvane::test::Service::origin() + "/start";
  const std::string bare = std::string(CORVANE_BUILD_DIR) + "/bench/bare_webkit";
  const std::string cert = std::string(CORVANE_TLS_DIR) + "/srv.pem";
  const std::string chromium = find_on_path("chromium");
  std::vector<Run> client, baseline, app_mode;
  for (int i = 0; i < count; ++i) { // interleaved, so that all see the same machine
    baseline.push_back(measure(service, bare, {page, cert}));
    client.push_back(measure(service, corvane::bench::client_path(), {"corvane://start"}));
    if (!chromium.empty()) app_mode.push_back(measure(service, chromium, chromium_args(page)));
  }
  report("bare WebKitGTK window", baseline);
  report("corvane", client);
  if (!chromium.empty()) {
    report("chromium --app", app_mode);
    std::filesystem::remove_all(profiles_dir());
  }
  return 0;
}
