// Cost of admitting one page call: every command a page sends passes here before
// its arguments are read.
#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "bridge/admission.hpp"
#include "url/url.hpp"

namespace {

using corvane::bridge::Gate;
using corvane::url::Url;

// The command names handed to the gate when it is created. The mix below also calls names that are
// not in this list, such as `set_unread_count` and `no_such_command`.
constexpr std::string_view kOffered[] = {
    "app:name",          "app:version",       "window:is_focused", "window:is_maximized",
    "window:inner_size", "notification:show", "opener:open_url",   "window:hide",
};

// The views point at string literals, so copying a call or moving the vector leaves them valid.
struct Call {
  Url page;
  std::string_view window;
  std::string_view command;
};

// Mostly the service's unread-count and notification calls, then window queries
// and the odd refusal.
std::vector<Call> mixed_calls() {
  const Url prod = *Url::parse("https://app.corvane.example/inbox?tab=2");
  const Url built_in = *Url::parse("corvane-asset://localhost/index.html");
  const Url other = *Url::parse("https://accounts.google.com/signin");
  // Ten calls, four of them `set_unread_count`: two from the production page, one from the
  // built-in page and one from a foreign origin. Changing the proportions changes what the
  // benchmark's average means.
  return {
      {prod, "main", "set_unread_count"},  {prod, "main", "notify_desktop"},
      {prod, "main", "set_unread_count"},  {prod, "main", "window:is_focused"},
      {prod, "main", "window:hide"},       {prod, "main", "window_state:save"},
      {prod, "popup-1", "notify_desktop"}, {built_in, "main", "set_unread_count"},
      {other, "main", "set_unread_count"}, {prod, "main", "no_such_command"},
  };
}

void BM_admit_mixed(benchmark::State& state) {
  const Gate gate = Gate::create("corvane-asset://localhost",
                                 *Url::parse("https://app.corvane.example"), kOffered)
                        .value();
  // Built before the timed loop, so that parsing URLs and filling the vector stay out of the
  // measurement.
  const std::vector<Call> calls = mixed_calls();
  for (auto _ : state) {
    for (const Call& call : calls) {
      // Keeps the compiler from dropping a call whose result is otherwise unused.
      benchmark::DoNotOptimize(gate.admit({call.page, call.window}, call.command));
    }
  }
  // One iteration is a pass over the whole mix, so 1,000 iterations count as 10,000 items and the
  // reported rate is per call.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(calls.size()));
}
BENCHMARK(BM_admit_mixed);

void BM_admit_production_command(benchmark::State& state) {
  const Gate gate = Gate::create("corvane-asset://localhost",
                                 *Url::parse("https://app.corvane.example"), kOffered)
                        .value();
  const Url page = *Url::parse("https://app.corvane.example/inbox?tab=2");
  for (auto _ : state) {
    // One admission per iteration, so the time per iteration is directly the cost of a call,
    // including building its caller argument.
    benchmark::DoNotOptimize(gate.admit({page, "main"}, "set_unread_count"));
  }
}
BENCHMARK(BM_admit_production_command);

} // namespace
