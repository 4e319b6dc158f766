// First-instance start-up, memory and idle cost of the client beside a bare WebKitGTK
// window on the same page, under the hardware-acceleration policy the client runs
// (never: like with like) and under the engine's default, and, when Chromium is
// installed, Chromium's app mode. Each round runs every program once, in an order that
// alternates from round to round, each with a fresh profile:
//   - start: from spawning the process until the page's load event has reached the
//     substitute service;
//   - memory, 5 s after load: the distinct resident pages of the run's processes,
//     their USS and their PSS (bench/tree_memory.hpp), and the USS of the program's
//     own process (the UI process);
//   - idle (the client and the bare windows): visible 5-9 s after load, then a close
//     request hides the window and the context switches of every thread of the run are
//     counted 10-40 s and 40-70 s after the hide.
// Prints rows of the `make bench` table, then notes. Needs a display and a session bus.
//
//   first_start [rounds]     (default 10)
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_run.hpp"
#include "bench/table.hpp"
#include "bench/tree_memory.hpp"
#include "bench/x11_close.hpp"
#include "tests/support/service.hpp"
#include "tests/support/sni_watcher.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using corvane::bench::command_name;
using corvane::bench::figure;
using corvane::bench::ratio;
using corvane::bench::ratio_goal;
using corvane::bench::row;
using corvane::bench::Run;
using corvane::bench::spread;
using corvane::bench::verdict;

using Rounds = std::map<std::string, std::vector<double>>;

// What an idle window collects: the tree in total, per process and per thread name.
struct Idle {
  std::vector<double> per_s;
  Rounds by_process, by_thread;
};

struct Side {
  using Args = std::function<std::vector<std::string>(const Run&)>; // a run's profile is fresh
  Side(std::string n, std::string p, Args a, bool i = true)
      : name(std::move(n)), program(std::move(p)), args(std::move(a)), idle(i) {}
  std::string name, program;
  Args args;
  bool idle;
  std::vector<double> start_ms, distinct_mib, uss_mib, pss_mib, ui_uss_mib, visible_per_s;
  Idle early, late; // 10-40 s and 40-70 s after the hide
};

bool loaded_since(const corvane::test::Service& service, std::size_t mark) {
  const auto lines = service.requests();
  for (std::size_t i = mark; i < lines.size(); ++i)
    if (lines[i] == "GET /loaded") return true;
  return false;
}

// Context switches so far of every thread of the run, and the process and thread
// names of each.
struct Switches {
  std::map<pid_t, long> by_thread;
  std::map<pid_t, std::pair<std::string, std::string>> names_of;
};

Switches switches_of(const Run& run) {
  Switches s;
  for (pid_t pid : run.members()) {
    const std::string process = pid == run.pid() ? "its own process" : command_name(pid);
    for (const auto& [tid, n] : corvane::bench::context_switches(pid)) {
      s.by_thread[tid] = n;
      s.names_of[tid] = {process, process + "/" + command_name(tid)};
    }
  }
  return s;
}

// Samples until `end`, every 100 ms, keeping each thread's last count: the engine's
// threads come and go on an idle page (its garbage-collector helpers end 10 s after a
// collection, its malloc scavenger once there is nothing left to return), and a thread
// that has ended has taken its count with it. Only a thread that starts and ends
// between two samples is missed. `seen` carries on from the samples before.
Switches watch_until(const Run& run, Clock::time_point end, Switches seen) {
  for (;;) {
    const Switches now = switches_of(run);
    for (const auto& [tid, n] : now.by_thread)
      seen.by_thread[tid] = n;
    for (const auto& [tid, names] : now.names_of)
      seen.names_of[tid] = names;
    if (Clock::now() >= end) return seen;
    std::this_thread::sleep_until(std::min(end, Clock::now() + 100ms));
  }
}

// Switches per second between two samples: in total, per process and per thread
// name. A thread that started meanwhile counts from zero.
struct Rates {
  double total = 0;
  std::map<std::string, double> by_process, by_thread;
};

Rates rates(const Switches& before, const Switches& after, double seconds) {
  Rates out;
  for (const auto& [tid, n] : after.by_thread) {
    const auto was = before.by_thread.find(tid);
    const double rate =
        static_cast<double>(n - (was == before.by_thread.end() ? 0 : was->second)) / seconds;
    const auto& [process, thread] = after.names_of.at(tid);
    out.total += rate;
    out.by_process[process] += rate;
    out.by_thread[thread] += rate;
  }
  return out;
}

void add(Idle& idle, const Rates& rates) {
  idle.per_s.push_back(rates.total);
  for (const auto& [name, rate] : rates.by_process)
    idle.by_process[name].push_back(rate);
  for (const auto& [name, rate] : rates.by_thread)
    idle.by_thread[name].push_back(rate);
}

void measure(const corvane::test::Service& service, Side& side) {
  const std::size_t mark = service.requests().size();
  Run run; // the profile exists before the clock starts: making folders is not the program's
  auto args = side.args(run);
  const auto start = Clock::now();
  if (!run.start(side.program, std::move(args))) return;
  while (!loaded_since(service, mark)) {
    if (Clock::now() - start > 30s) {
      std::fprintf(stdout, "note: %s did not load its page within 30 s\n", side.name.c_str());
      return;
    }
    std::this_thread::sleep_for(200us);
  }
  const auto loaded = Clock::now();
  side.start_ms.push_back(std::chrono::duration<double, std::milli>(loaded - start).count());
  std::this_thread::sleep_until(loaded + 5s);
  const corvane::bench::TreeMemory memory = corvane::bench::tree_memory(run.members());
  if (memory.frames_visible) side.distinct_mib.push_back(memory.distinct_mib);
  side.uss_mib.push_back(memory.uss_mib);
  side.pss_mib.push_back(memory.pss_mib);
  side.ui_uss_mib.push_back(corvane::bench::uss_mib(run.pid()));
  if (!side.idle) return;
  // Visible, for comparison, until a close request hides the window.
  const Switches shown = switches_of(run);
  side.visible_per_s.push_back(rates(shown, watch_until(run, loaded + 9s, {}), 4.0).total);
  if (corvane::bench::request_close(run.pid()) == 0)
    std::fprintf(stdout, "note: %s had no window to close\n", side.name.c_str());
  const auto hidden = Clock::now();
  std::this_thread::sleep_until(hidden + 10s);
  const Switches at10 = switches_of(run);
  const Switches at40 = watch_until(run, hidden + 40s, at10);
  add(side.early, rates(at10, at40, 30.0));
  add(side.late, rates(at40, watch_until(run, hidden + 70s, at40), 30.0));
}

// A tray host on the session bus, as a desktop has: without one the client cannot
// hide in the tray and minimises its window instead. Its thread turns GLib's main
// context; nothing else in this program uses GLib.
class TrayHost {
public:
  TrayHost()
      : thread_([this] {
          corvane::test::SniWatcher watcher;
          ready_ = watcher.ready();
          started_ = true;
          while (!stop_)
            g_main_context_iteration(nullptr, TRUE);
        }) {
    while (!started_)
      std::this_thread::sleep_for(1ms);
  }
  ~TrayHost() {
    stop_ = true;
    g_main_context_wakeup(nullptr);
    thread_.join();
  }
  bool ready() const { return ready_; }

private:
  std::atomic<bool> stop_{false}, started_{false}, ready_{false};
  std::thread thread_;
};

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string file = dirs.substr(at, end - at) + "/" + name;
    if (access(file.c_str(), X_OK) == 0) return file;
    at = end + 1;
  }
  return {};
}

// A fresh profile, no first-run pages, no background traffic. The test certificate
// is accepted as the WebKit programs are given it; Chromium has no way to trust one
// leaf for one host. Chromium refuses to run as root with its sandbox.
std::vector<std::string> chromium_args(const std::string& page, const Run& run) {
  std::vector<std::string> args{"--app=" + page,
                                "--user-data-dir=" + run.profile().root() + "/chromium",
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
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
  TrayHost tray;
  corvane::test::Service service;
  if (!tray.ready() || !service.ready()) {
    std::fprintf(stderr, "the tray host or the substitute service did not start\n");
    return 1;
  }
  const std::string page = corvane::test::Service::origin() + "/start";
  const std::string bare = std::string(CORVANE_BUILD_DIR) + "/bench/bare_webkit";
  const std::string cert = std::string(CORVANE_TLS_DIR) + "/srv.pem";
  const std::string client = std::string(CORVANE_BUILD_DIR) + "/corvane";
  const std::string chromium = find_on_path("chromium");

  // The bare window under the policy the client runs (never) is the like-for-like
  // baseline the goals are set against; under the engine's default it shows what that
  // policy costs.
  std::vector<Side> sides;
  sides.emplace_back("corvane", client,
                     [](const Run&) { return std::vector<std::string>{"corvane://start"}; });
  sides.emplace_back("bare window, acceleration never", bare, [=](const Run&) {
    return std::vector<std::string>{page, cert, "never"};
  });
  sides.emplace_back("bare window, default policy", bare, [=](const Run&) {
    return std::vector<std::string>{page, cert};
  });
  if (!chromium.empty())
    sides.emplace_back(
        "chromium --app", chromium, [=](const Run& run) { return chromium_args(page, run); },
        false);

  for (int round = 0; round < rounds; ++round) { // interleaved: all see the same machine
    for (std::size_t i = 0; i < sides.size(); ++i)
      measure(service, sides[round % 2 ? sides.size() - 1 - i : i]);
  }

  const Side& ours = sides[0];
  const auto compare = [&](const std::string& what, const std::vector<double> Side::*figures,
                           const char* unit, const Side& other, const std::string& goal) {
    const auto us = spread(ours.*figures), them = spread(other.*figures);
    row(what + " (vs " + other.name + ")", figure(us, unit), figure(them, unit), ratio(us, them),
        goal);
  };
  for (std::size_t i = 1; i < sides.size(); ++i) {
    const Side& other = sides[i];
    const bool like = other.name == "bare window, acceleration never";
    const bool chrome = other.name == "chromium --app";
    const auto goal = [&](double like_limit, double chrome_limit,
                          const std::vector<double> Side::*f) {
      const double limit = like ? like_limit : chrome ? chrome_limit : 0;
      return limit > 0 ? ratio_goal(spread(ours.*f), spread(other.*f), limit) : "-";
    };
    compare("first start, spawn -> load event", &Side::start_ms, "ms", other,
            goal(0.9, 1.0, &Side::start_ms));
    compare("memory, distinct resident pages of the tree 5 s after load", &Side::distinct_mib,
            "MiB", other, goal(1.05, 0.8, &Side::distinct_mib));
    compare("memory, USS of the tree 5 s after load", &Side::uss_mib, "MiB", other, "-");
    compare("memory, PSS of the tree 5 s after load", &Side::pss_mib, "MiB", other, "-");
    const auto ui = spread(ours.ui_uss_mib), their_ui = spread(other.ui_uss_mib);
    compare("memory, USS of the UI process 5 s after load", &Side::ui_uss_mib, "MiB", other,
            like ? verdict("<= the bare window's + 2 MiB", ui.rounds && their_ui.rounds,
                           ui.median <= their_ui.median + 2.0)
                 : "-");
    if (!other.idle) continue;
    const auto early = spread(ours.early.per_s), their_early = spread(other.early.per_s);
    row("idle hidden, context switches/s of the tree 10-40 s after hide (vs " + other.name + ")",
        figure(early, "/s"), figure(their_early, "/s"), ratio(early, their_early),
        like ? ratio_goal(early, their_early, 1.0) : "-");
    const auto late = spread(ours.late.per_s), their_late = spread(other.late.per_s);
    row("idle hidden, context switches/s of the tree 40-70 s after hide (vs " + other.name + ")",
        figure(late, "/s"), figure(their_late, "/s"), ratio(late, their_late),
        like ? verdict("<= 1.0 /s in total", late.rounds > 0, late.median <= 1.0) : "-");
  }
  if (chromium.empty())
    row("first start and memory (vs chromium --app)", "not measured",
        "chromium is not installed (bench/install-deps installs it)", "-", "-");
  if (ours.distinct_mib.empty())
    std::printf("note: distinct resident pages not measured: /proc/<pid>/pagemap shows page "
                "frames to root only\n");
  for (const Side& side : sides) {
    if (!side.idle) continue;
    std::printf("note: idle, %s: visible 5-9 s after load %s; hidden 10-40 s %s, 40-70 s %s",
                side.name.c_str(), figure(spread(side.visible_per_s), "/s").c_str(),
                figure(spread(side.early.per_s), "/s").c_str(),
                figure(spread(side.late.per_s), "/s").c_str());
    const std::pair<const char*, const Idle*> windows[] = {{"10-40 s", &side.early},
                                                           {"40-70 s", &side.late}};
    for (const auto& [window, idle] : windows) {
      std::printf("; %s by process", window);
      const char* separator = ": ";
      for (const auto& [name, values] : idle->by_process) {
        std::printf("%s%s %s", separator, name.c_str(), figure(spread(values), "/s").c_str());
        separator = ", ";
      }
      // The threads that switch most while hidden.
      std::vector<std::pair<double, std::string>> threads;
      for (const auto& [name, values] : idle->by_thread)
        threads.emplace_back(spread(values).median, name);
      std::sort(threads.rbegin(), threads.rend());
      separator = ", busiest threads: ";
      for (std::size_t i = 0; i < threads.size() && i < 5 && threads[i].first >= 0.25; ++i) {
        std::printf("%s%s %.2f/s", separator, threads[i].second.c_str(), threads[i].first);
        separator = ", ";
      }
    }
    std::printf("\n");
  }
  return 0;
}
