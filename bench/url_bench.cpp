// Nanoseconds per parse: over the WPT inputs, and over addresses the client sees every day.
#include "url/url.hpp"
#include "url/url_pattern.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace {

using corvane::url::Url;

struct Input {
  std::string input;
  std::optional<Url> base;
};

const std::vector<Input>& wpt_inputs() {
  static const std::vector<Input> inputs = [] {
    std::vector<Input> out;
    std::ifstream file(std::string(CORVANE_WPT_DIR) + "/urltestdata.json");
    const auto cases = nlohmann::json::parse(file, nullptr, false);
    for (const auto& c : cases) {
      if (!c.is_object()) continue;
      Input in{c["input"], std::nullopt};
      if (c["base"].is_string()) in.base = Url::parse(c["base"].get<std::string>());
      out.push_back(std::move(in));
    }
    return out;
  }();
  return inputs;
}

// Service pages, provider sign-in pages and deep links.
const std::vector<std::string> kRealistic = {
    "https://app.corvane.example/",
    "https://app.corvane.example/inbox?tab=2#latest",
    "https://app.corvane.example/chat/4f1c2d9e-8a7b-4c3d-9e2f-1a2b3c4d5e6f?focus=message&id=88213",
    "https://app.corvane.example/settings/notifications",
    "https://app.corvane.example/search?q=quarterly%20report&from=2026-01-01&sort=recent",
    "https://accounts.google.com/o/oauth2/auth?client_id=1234567890-abc.apps.googleusercontent."
    "com&redirect_uri=https%3A%2F%2Fapp.corvane.example%2Fauth%2Fcallback&response_type=code&"
    "scope=openid%20email%20profile&state=xyz123",
    "https://login.microsoftonline.com/common/oauth2/v2.0/authorize?client_id=00000000-0000-0000-"
    "0000-000000000000&response_type=code&redirect_uri=https%3A%2F%2Fapp.corvane.example%2Fauth"
    "&scope=openid+profile",
    "https://appleid.apple.com/auth/authorize?client_id=example.corvane&redirect_uri=https://"
    "app.corvane.example/auth/apple&response_mode=form_post",
    "corvane://inbox",
    "corvane://chat/88213",
    "corvane://open?path=/settings/notifications",
    "mailto:support@corvane.example",
    "https://app.corvane.example:443/files/Report%20Q1.pdf",
    "about:blank",
};

// A counter that reads as nanoseconds per item: elapsed seconds over (items / 1e9).
benchmark::Counter ns_per_item(const benchmark::State& state, std::size_t per_iteration) {
  return benchmark::Counter(static_cast<double>(state.iterations()) *
                                static_cast<double>(per_iteration) * 1e-9,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ParseWpt(benchmark::State& state) {
  const auto& inputs = wpt_inputs();
  for (auto _ : state) {
    for (const auto& in : inputs)
      benchmark::DoNotOptimize(Url::parse(in.input, in.base ? &*in.base : nullptr));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
  state.counters["ns/parse"] = ns_per_item(state, inputs.size());
}
BENCHMARK(BM_ParseWpt);

void BM_ParseRealistic(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& in : kRealistic)
      benchmark::DoNotOptimize(Url::parse(in));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRealistic.size()));
  state.counters["ns/parse"] = ns_per_item(state, kRealistic.size());
}
BENCHMARK(BM_ParseRealistic);

// Admission: the production pattern against a page URL, per test.
void BM_PatternTest(benchmark::State& state) {
  const auto pattern = corvane::url::UrlPattern::create("https://app.corvane.example/*");
  const auto url = Url::parse("https://app.corvane.example/inbox?tab=2#latest");
  for (auto _ : state)
    benchmark::DoNotOptimize(pattern->test(*url));
}
BENCHMARK(BM_PatternTest);

} // namespace

BENCHMARK_MAIN();
