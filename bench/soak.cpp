// A soak: the real client on a page of the substitute service that sets the unread
// count ten times a second, for a long while. The memory of the client's whole process
// tree (PSS, and the pages private to its processes) and the file descriptors of each
// process are sampled throughout; after a warm-up, neither may grow beyond noise. A whole-process
// measurement, not Google Benchmark.
//
//   soak [--seconds N] [--max-growth-mib M]   (defaults 600 and 16; needs a display
//                                              and a session bus)
//
// Prints the samples and a verdict; ends with 0 when the client held steady, 1 when
// it grew, 2 when it could not be measured.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/echo_page.hpp"
#include "tests/integration/instance/process.hpp"
#include "tests/support/service.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Every call's answer is counted; each fiftieth is reported to the service, so that
// the log shows the bridge still answering.
constexpr const char* kPage =
    "<!doctype html><title>soak</title><script>"
    "let n = 0, answered = 0;"
    "setInterval(() => corvane.invoke('set_unread_count', {count: ++n % 1000}).then(() => {"
    "  if (++answered % 50 === 0) fetch('/answered?' + answered);"
    "}), 100);"
    "</script>";

// The process and its descendants (the engine's web and network processes).
std::vector<pid_t> tree_of(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> all;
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
    all.emplace_back(pid, parent);
  }
  if (dir) closedir(dir);
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (auto [pid, parent] : all)
      if (parent == tree[i]) tree.push_back(pid);
  return tree;
}

struct Memory {
  long pss_kib = 0;     // shared pages counted once across every process that maps them
  long private_kib = 0; // pages of this process alone: what a leak of ours grows
};

Memory memory_of(pid_t pid) {
  Memory m;
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.rfind("Pss:", 0) == 0) m.pss_kib = std::atol(line.c_str() + 4);
    if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0)
      m.private_kib += std::atol(line.c_str() + line.find(':') + 1);
  }
  return m;
}

int fd_count(pid_t pid) {
  DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (!dir) return 0;
  int n = 0;
  while (dirent* e = readdir(dir))
    if (e->d_name[0] != '.') ++n;
  closedir(dir);
  return n;
}

// The highest count of answers the page has reported.
long answered(const corvane::test::Service& service) {
  long best = 0;
  for (const auto& line : service.requests())
    if (line.rfind("GET /answered?", 0) == 0) best = std::max(best, std::atol(line.c_str() + 14));
  return best;
}

struct Sample {
  double at_s;
  long pss_kib, private_kib;
  int client_fds, tree_fds;
  std::size_t processes;
  long answered;
};

Sample sample(pid_t client, const corvane::test::Service& service, Clock::time_point start) {
  Sample s{};
  s.at_s = std::chrono::duration<double>(Clock::now() - start).count();
  s.client_fds = fd_count(client);
  s.answered = answered(service);
  for (pid_t p : tree_of(client)) {
    const Memory m = memory_of(p);
    s.pss_kib += m.pss_kib;
    s.private_kib += m.private_kib;
    s.tree_fds += fd_count(p);
    ++s.processes;
  }
  return s;
}

void print(const Sample& s) {
  std::printf("%8.1f s  PSS %7.1f MiB  private %7.1f MiB  %4d fds (client)  %5d fds (%zu "
              "processes)  %7ld answered\n",
              s.at_s, s.pss_kib / 1024.0, s.private_kib / 1024.0, s.client_fds, s.tree_fds,
              s.processes, s.answered);
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  long seconds = 600;
  double max_growth_mib = 16;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--seconds")
      seconds = std::atol(argv[i + 1]);
    else if (flag == "--max-growth-mib")
      max_growth_mib = std::atof(argv[i + 1]);
  }
  if (seconds < 10) {
    std::fprintf(stderr, "usage: soak [--seconds N (at least 10)] [--max-growth-mib M]\n");
    return 2;
  }

  corvane::test::Service service;
  if (!service.ready()) {
    std::fprintf(stderr, "the substitute service did not start\n");
    return 2;
  }
  const std::string link = corvane::bench::echo_link(kPage);
  const auto start = Clock::now();
  const pid_t client = corvane::test::spawn({{corvane::test::client_binary(), link}, {}, {}});
  if (client <= 0) return 2;
  auto end_client = [client] {
    corvane::test::signal_child(client, SIGTERM);
    corvane::test::wait_exit(client, 10s);
  };

  // The page runs once the bridge has answered its first calls.
  while (answered(service) == 0) {
    if (Clock::now() - start > 60s || corvane::test::wait_child(client, nullptr, WNOHANG) != 0) {
      std::fprintf(stderr, "the page never reported an answer\n");
      end_client();
      return 2;
    }
    std::this_thread::sleep_for(200ms);
  }

  // A third of the run, at most a minute, lets caches and the engine's heaps settle.
  const auto duration = std::chrono::seconds(seconds);
  const auto warm_up = std::min<Clock::duration>(duration / 3, 60s);
  const auto every = std::clamp<Clock::duration>(duration / 30, 1s, 20s);
  std::this_thread::sleep_for(warm_up);
  std::vector<Sample> samples;
  while (Clock::now() - start < duration) {
    samples.push_back(sample(client, service, start));
    print(samples.back());
    std::this_thread::sleep_for(every);
  }
  samples.push_back(sample(client, service, start));
  print(samples.back());
  const bool alive = corvane::test::wait_child(client, nullptr, WNOHANG) == 0;
  end_client();

  // Growth is judged on the minima of the first and last thirds of the samples, so
  // that a garbage collection caught in one sample does not decide. PSS also moves
  // with the other programs that map the same libraries on this machine; the private
  // pages do not, so they are what the verdict rests on.
  const std::size_t third = std::max<std::size_t>(samples.size() / 3, 1);
  auto growth_mib = [&](long Sample::*field) {
    auto min_of = [field](auto first, auto last) {
      long best = (*first).*field;
      for (auto it = first; it != last; ++it)
        best = std::min(best, (*it).*field);
      return best;
    };
    return (min_of(samples.end() - third, samples.end()) -
            min_of(samples.begin(), samples.begin() + third)) /
           1024.0;
  };
  const double pss_growth = growth_mib(&Sample::pss_kib);
  const double private_growth = growth_mib(&Sample::private_kib);
  const Sample& first = samples.front();
  const Sample& last = samples.back();
  const bool answering = last.answered > first.answered;
  const bool fds_steady = last.client_fds <= first.client_fds;
  const bool steady = private_growth <= max_growth_mib;
  std::printf("growth: private %.1f MiB (bound %.1f), PSS %.1f MiB; client fds %d -> %d; all "
              "fds %d -> %d; answers %ld -> %ld\n",
              private_growth, max_growth_mib, pss_growth, first.client_fds, last.client_fds,
              first.tree_fds, last.tree_fds, first.answered, last.answered);
  if (!alive || !answering) std::printf("FAIL: the client stopped answering\n");
  if (!fds_steady) std::printf("FAIL: the client leaks file descriptors\n");
  if (!steady) std::printf("FAIL: the client's memory grows\n");
  return alive && answering && fds_steady && steady ? 0 : 1;
}
