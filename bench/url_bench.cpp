// Nanoseconds per parse, one benchmark per address set (bench/data/url-*.json), and the
// admission pattern's test.
#include "bench/url_sets.hpp"
#include "url/url_pattern.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using corvane::url::Url;

// Seconds per item, which the console prints with its SI prefix ("184ns").
benchmark::Counter seconds_per_item(const benchmark::State& state, std::size_t per_iteration) {
  return benchmark::Counter(static_cast<double>(state.iterations()) *
                                static_cast<double>(per_iteration),
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void parse_set(benchmark::State& state, const std::vector<corvane::bench::UrlCase>& cases) {
  for (auto _ : state) {
    for (const auto& c : cases)
      benchmark::DoNotOptimize(Url::parse(c.input, c.base_ptr()));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cases.size()));
  state.counters["per_address"] = seconds_per_item(state, cases.size());
}

// Admission: the production pattern against a page URL, per test.
void BM_PatternTest(benchmark::State& state) {
  const auto pattern = corvane::url::UrlPattern::create("https://app.corvane.example/*");
  const auto url = Url::parse("https://app.corvane.example/inbox?tab=2#latest");
  for (auto _ : state)
    benchmark::DoNotOptimize(pattern->test(*url));
}
BENCHMARK(BM_PatternTest);

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (const char* name : corvane::bench::kUrlSets) {
    auto cases =
        corvane::bench::load_url_set(std::string(CORVANE_URL_SETS) + "/url-" + name + ".json");
    benchmark::RegisterBenchmark(
        (std::string("BM_Parse/") + name).c_str(),
        [cases = std::move(cases)](benchmark::State& state) { parse_set(state, cases); });
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
