// Round trip of a page command in the real engine: page script -> custom scheme ->
// dispatcher -> answer -> promise. Starts the substitute service and the client's
// main window as the e2e tests do, then times `set_unread_count` from page script:
// one call at a time, in Promise.all batches, and as one flood of concurrent calls
// that must all settle exactly once.
//
//   bridge_roundtrip [calls] [flood]     (defaults: 5000 20000)
//
// Run it under the e2e environment (Xvfb and a session bus), from a Release build.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/e2e.hpp"
#include "tests/support/service.hpp"

namespace {

using Json = nlohmann::json;

// Each phase runs `calls` calls in groups of `batch` concurrent ones (batch 1: one at
// a time) and reports the wall time and every call's latency, in milliseconds.
constexpr const char* kPhase = R"js(
  const calls = %CALLS%, batch = %BATCH%, command = "%COMMAND%";
  window.phase = null;
  (async () => {
    const latencies = [];
    let settled = 0, failed = 0;
    const one = async (i) => {
      const started = performance.now();
      try {
        const answer = await corvane.invoke(command, { count: i });
        if (command === "set_unread_count" && answer !== null) ++failed;
      } catch (e) { ++failed; }
      ++settled;
      latencies.push(performance.now() - started);
    };
    const started = performance.now();
    for (let i = 0; i < calls; i += batch) {
      const group = [];
      for (let j = i; j < Math.min(calls, i + batch); ++j) group.push(one(j));
      await Promise.all(group);
    }
    const elapsed = performance.now() - started;
    latencies.sort((a, b) => a - b);
    window.phase = { elapsed, settled, failed, median: latencies[latencies.length >> 1],
                     p99: latencies[Math.floor(latencies.length * 0.99)] };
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

struct Figures {
  double elapsed_ms = 0, median_ms = 0, p99_ms = 0;
  int settled = 0, failed = 0, handled = 0;
};

class Client {
public:
  bool start() {
    client_ = corvane::test::GtkClient::start([this](const auto& call, const auto& dispatch) {
      ++handled_;
      return dispatch(call);
    });
    if (!client_) return false;
    view_ = client_->view();
    return client_->open("/inbox", "inbox");
  }

  std::optional<Figures> run(std::string_view command, int calls, int batch) {
    const int before = handled_;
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
    return Figures{phase["elapsed"], phase["median"], phase["p99"],
                   phase["settled"], phase["failed"], handled_ - before};
  }

private:
  std::unique_ptr<corvane::test::GtkClient> client_;
  WebKitWebView* view_ = nullptr;
  int handled_ = 0;
};

void report(const char* what, int calls, const Figures& f) {
  std::printf("%-24s %6d calls  %9.0f calls/s  median %7.3f ms  p99 %8.3f ms  settled %d  "
              "failed %d  handled %d%s\n",
              what, calls, calls / (f.elapsed_ms / 1000.0), f.median_ms, f.p99_ms, f.settled,
              f.failed, f.handled,
              f.settled == calls && f.handled == calls && f.failed == 0 ? "" : "  LOST OR EXTRA");
}

} // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int flood = argc > 2 ? std::atoi(argv[2]) : 20000;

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

  // "app:name" does nothing but answer, so it shows what the transport alone costs.
  struct Phase {
    const char* what;
    std::string_view command;
    int calls, batch;
  };
  constexpr std::string_view kUnread = "set_unread_count";
  const Phase phases[] = {
      {"warm-up", kUnread, 500, 1},
      {"sequential", kUnread, calls, 1},
      {"Promise.all of 10", kUnread, calls, 10},
      {"Promise.all of 100", kUnread, calls, 100},
      {"Promise.all of 1000", kUnread, calls, 1000},
      {"flood", kUnread, flood, flood},
      {"transport, sequential", "app:name", calls, 1},
      {"transport, flood", "app:name", flood, flood},
  };
  int status = 0;
  for (const Phase& phase : phases) {
    auto figures = client.run(phase.command, phase.calls, phase.batch);
    if (!figures) {
      std::fprintf(stderr, "%s: the page did not finish\n", phase.what);
      return 1;
    }
    report(phase.what, phase.calls, *figures);
    if (figures->settled != phase.calls || figures->handled != phase.calls) status = 1;
  }
  return status;
}
