// The time from a second launch's start until the first instance, the real client on
// the substitute service, has asked its window to navigate: until the service's request
// log shows the routed page. The log line is written once the page has been served, so
// the figure also holds the engine's request and one answer. Needs a display and a
// session bus (scripts/e2e-env xvfb-run -a dbus-run-session -- second_launch_bench).
#include <signal.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/second_launch.hpp"
#include "tests/support/service.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The first instance in a session folder of its own, so that a client the user runs
// is never the one that answers.
struct RunningClient {
  corvane::test::Service service;
  std::string folder;
  std::vector<std::string> env_texts;
  pid_t pid = -1;
  bool ready = false;

  RunningClient() {
    char name[] = "/tmp/corvane-bench-XXXXXX";
    if (!service.ready() || !mkdtemp(name)) return;
    folder = name;
    env_texts.push_back("XDG_RUNTIME_DIR=" + folder);
    for (char** entry = environ; *entry; ++entry)
      if (!std::string_view(*entry).starts_with("XDG_RUNTIME_DIR=")) env_texts.emplace_back(*entry);
    auto env = environment();
    pid = corvane::bench::start(corvane::bench::client_path(), {}, env.data());
    ready = pid > 0 && wait_for("GET /", 0, Clock::now() + 20s);
  }
  ~RunningClient() {
    corvane::test::signal_child(pid, SIGTERM);
    corvane::test::wait_child(pid, nullptr, 0);
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }

  // The first instance's environment; the second launch needs only the session folder.
  std::vector<char*> environment() {
    std::vector<char*> out;
    for (auto& text : env_texts)
      out.push_back(text.data());
    out.push_back(nullptr);
    return out;
  }

  // Whether `request` shows in the log after its first `skip` lines.
  bool logged(const std::string& request, std::size_t skip) const {
    const auto lines = service.requests();
    return lines.size() > skip &&
           std::find(lines.begin() + static_cast<long>(skip), lines.end(), request) != lines.end();
  }
  bool wait_for(const std::string& request, std::size_t skip, Clock::time_point deadline) const {
    while (!logged(request, skip)) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(100us);
    }
    return true;
  }
};

void BM_SecondLaunchRouted(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs a display and a session bus");
    return;
  }
  RunningClient first;
  if (!first.ready) {
    state.SkipWithError("the first instance did not load its start page");
    return;
  }
  std::string runtime = "XDG_RUNTIME_DIR=" + first.folder;
  char* env[] = {runtime.data(), nullptr};
  Clock::duration until_exited{};
  bool inbox = false;
  for (auto _ : state) {
    // Alternate pages, so that a request left over from the last round never counts.
    inbox = !inbox;
    const std::string path = inbox ? "inbox" : "chat";
    const auto skip = first.service.requests().size();
    const auto start = Clock::now();
    const pid_t second =
        corvane::bench::start(corvane::bench::client_path(), {"corvane://" + path}, env);
    // Both ends watched at once: the launch may end before or after the page is asked for.
    std::optional<Clock::time_point> routed, exited;
    int status = -1;
    while ((!routed || !exited) && Clock::now() < start + 10s) {
      if (!routed && first.logged("GET /" + path, skip)) routed = Clock::now();
      if (!exited && corvane::test::wait_child(second, &status, WNOHANG) == second)
        exited = Clock::now();
      std::this_thread::sleep_for(100us);
    }
    if (!exited) {
      corvane::test::signal_child(second, SIGKILL);
      corvane::test::wait_child(second, nullptr, 0);
    }
    if (!routed || !exited || status != 0) {
      state.SkipWithError("the link was not routed, or the launch failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(*routed - start).count());
    until_exited += *exited - start;
    // A single link is routed twice; let the page settle before the next launch.
    std::this_thread::sleep_for(150ms);
  }
  // The second launch's whole-process time against the real first instance.
  state.counters["exited_ms"] =
      benchmark::Counter(std::chrono::duration<double, std::milli>(until_exited).count() /
                         static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SecondLaunchRouted)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
