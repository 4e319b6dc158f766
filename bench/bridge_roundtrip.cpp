// Round trip of a page command in the real engine: page script -> custom scheme ->
// dispatcher -> answer -> promise. Starts the substitute service and the client's
// main window as the e2e tests do, then runs `set_unread_count` from page script one
// call at a time and in Promise.all batches of 1,000, and a flood of concurrent calls
// that must all settle exactly once. Times are taken on the native side, when each
// call reaches the dispatcher: the gap between two sequential calls is one whole round
// trip, and a batch lasts from its first call to the next batch's first call.
// Prints rows of the `make bench` table.
//
//   bridge_roundtrip [rounds] [flood]     (defaults: 10 20000)
//
// Run it under the e2e environment (Xvfb and a session bus), from a Release build.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/table.hpp"
#include "tests/support/e2e.hpp"
#include "tests/support/service.hpp"

namespace {

using Json = nlohmann::json;

// Each phase runs `calls` calls in groups of `batch` concurrent ones (batch 1: one at
// a time) and reports how many settled and how many failed.
constexpr const char* kPhase = R"js(
  const calls = %CALLS%, batch = %BATCH%, command = "%COMMAND%";
  window.phase = null;
  (async () => {
    let settled = 0, failed = 0;
    const one = async (i) => {
      try {
        const answer = await corvane.invoke(command, { count: i });
        if (command === "set_unread_count" && answer !== null) ++failed;
      } catch (e) { ++failed; }
      ++settled;
    };
    for (let i = 0; i < calls; i += batch) {
      const group = [];
      for (let j = i; j < Math.min(calls, i + batch); ++j) group.push(one(j));
      await Promise.all(group);
    }
    window.phase = { settled, failed };
  })();
  return 0;)js";

std::string phase_script(std::string_view command, int calls, int batch) {
  std::string script = kPhase;
  auto put = [&script](std::string_view key, std::string_view value) {
    script.replace(script.find(key), key.size(), value);
  };
  put("%CALLS%", std::to_string(calls));
  put("%BATCH%", std::to_string(batch));
  put("%COMMAND%", command);
  return script;
}

using Clock = std::chrono::steady_clock;

struct Phase {
  int settled = 0, failed = 0;
  std::vector<Clock::time_point> handled; // when each call reached the dispatcher
};

class Client {
public:
  bool start() {
    client_ = corvane::test::GtkClient::start([this](const auto& call, const auto& dispatch) {
      handled_.push_back(Clock::now());
      return dispatch(call);
    });
    if (!client_) return false;
    view_ = client_->view();
    return client_->open("/inbox", "inbox");
  }

  std::optional<Phase> run(std::string_view command, int calls, int batch) {
    handled_.clear();
    if (!corvane::test::run_js(view_, phase_script(command, calls, batch))) return std::nullopt;
    std::optional<std::string> result;
    const bool done = corvane::test::pump_until(
        [&] {
          corvane::test::pump_for(20);
          result = corvane::test::run_js(view_, "return window.phase;");
          return result && *result != "null";
        },
        600000);
    if (!done) return std::nullopt;
    const Json phase = Json::parse(*result);
    return Phase{phase["settled"], phase["failed"], handled_};
  }

private:
  std::unique_ptr<corvane::test::GtkClient> client_;
  WebKitWebView* view_ = nullptr;
  std::vector<Clock::time_point> handled_;
};

double us(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

bool complete(const Phase& phase, int calls) {
  return phase.settled == calls && phase.failed == 0 &&
         phase.handled.size() == static_cast<std::size_t>(calls);
}

} // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
  const int flood = argc > 2 ? std::atoi(argv[2]) : 20000;
  using corvane::bench::figure;
  using corvane::bench::row;
  using corvane::bench::spread;

  corvane::test::Service service;
  if (!service.ready()) {
    std::fprintf(stderr, "the substitute service did not start\n");
    return 1;
  }
  Client client;
  if (!client.start()) {
    std::fprintf(stderr, "the client did not load the service's page\n");
    return 1;
  }
  constexpr std::string_view kUnread = "set_unread_count";
  constexpr int kSequential = 500, kBatch = 1000;
  int status = 0;
  const auto check = [&](const char* what, const std::optional<Phase>& phase, int calls) {
    if (phase && complete(*phase, calls)) return true;
    std::printf("note: bridge %s: calls lost, failed or extra\n", what);
    status = 1;
    return false;
  };

  (void)client.run(kUnread, kSequential, 1); // warm-up
  // One at a time: each round's median gap between two calls.
  std::vector<double> sequential_us;
  for (int round = 0; round < rounds; ++round) {
    const auto phase = client.run(kUnread, kSequential, 1);
    if (!check("one at a time", phase, kSequential)) break;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < phase->handled.size(); ++i)
      gaps.push_back(us(phase->handled[i] - phase->handled[i - 1]));
    sequential_us.push_back(spread(gaps).median);
  }
  const auto one = spread(sequential_us);
  row("bridge round trip, one at a time (native clock)", figure(one, "us"),
      one.rounds ? std::to_string(static_cast<long>(1e6 / one.median)) + " calls/s" : "-", "-",
      "-");

  // Batches of 1,000: calls per second of each batch but the last, whose end the
  // native side does not see.
  const auto batches = client.run(kUnread, (rounds + 1) * kBatch, kBatch);
  std::vector<double> per_second;
  if (check("Promise.all", batches, (rounds + 1) * kBatch))
    for (int b = 0; b < rounds; ++b)
      per_second.push_back(kBatch * 1e6 /
                           us(batches->handled[(b + 1) * kBatch] - batches->handled[b * kBatch]));
  row("bridge round trip, Promise.all of 1,000 (native clock)",
      figure(spread(per_second), "calls/s"), "-", "-", ">= 10,000 calls/s");

  // Every call of a flood settles exactly once.
  const auto all = client.run(kUnread, flood, flood);
  if (check("flood", all, flood))
    std::printf("note: bridge flood of %d concurrent calls: every call settled once in %.0f ms\n",
                flood, us(all->handled.back() - all->handled.front()) / 1000);
  return status;
}
