// Whole-process cost of a second launch: the real client started while a first
// instance's receiver (here, in this process) answers every hand-over at once.
// Compared with a bare spawn of /bin/true. Demo builds add, in
// second_launch_routed.cpp, the time until a real first instance has routed the link.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "bench/second_launch.hpp"
#include "corvane/config.hpp"
#include "shell/instance/instance.hpp"

namespace {

namespace instance = corvane::shell::instance;
using corvane::bench::run;
using Clock = std::chrono::steady_clock;

// A session folder of the benchmark's own, with its lock held and a receiver that
// acknowledges at once and notes when the hand-over arrived.
struct FirstInstance {
  std::string folder;
  std::unique_ptr<instance::Receiver> receiver;
  std::atomic<Clock::rep> handled_at{0};

  FirstInstance() {
    char name[] = "/tmp/corvane-bench-XXXXXX";
    folder = mkdtemp(name);
    const std::string base = folder + "/" + std::string(corvane::config::kBuild.app_id);
    (void)instance::hold_instance_lock(base + ".lock");
    receiver = std::move(instance::Receiver::listen(base + ".socket").value());
    receiver->serve([this](instance::Handover, std::shared_ptr<instance::Delivery> delivery) {
      handled_at = Clock::now().time_since_epoch().count();
      delivery->acknowledge();
    });
  }
  ~FirstInstance() {
    receiver.reset();
    std::filesystem::remove_all(folder);
  }
};

void BM_BareSpawn(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(run("/bin/true", {}, environ));
}
BENCHMARK(BM_BareSpawn)->Unit(benchmark::kMillisecond);

void BM_SecondLaunch(benchmark::State& state) {
  FirstInstance first;
  const std::string runtime = "XDG_RUNTIME_DIR=" + first.folder;
  char* env[] = {const_cast<char*>(runtime.c_str()), nullptr};
  Clock::duration until_handled{};
  for (auto _ : state) {
    const auto start = Clock::now();
    if (run(corvane::bench::client_path(), {"corvane://inbox"}, env) != 0)
      state.SkipWithError("the launch failed");
    until_handled += Clock::duration(first.handled_at.load()) - start.time_since_epoch();
  }
  // From the start of the launch until the first instance has the hand-over.
  state.counters["until_handled_ms"] =
      benchmark::Counter(std::chrono::duration<double, std::milli>(until_handled).count() /
                         static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SecondLaunch)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
