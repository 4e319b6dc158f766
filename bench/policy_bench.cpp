// Cost of the navigation policy's decisions, which run on every navigation and
// every new-window request of the main window.
#include "policy/classify.hpp"
#include "policy/path_test.hpp"
#include "url/url.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using corvane::policy::classify;
using corvane::policy::path_test;
using corvane::policy::RequestKind;
using corvane::url::Url;

// A session's worth of addresses: mostly the service's own pages, then sign-in,
// outside links, mail and the odd refused scheme.
const char* const mixed_addresses[] = {
    "https://app.corvane.example/inbox",
    "https://app.corvane.example/chat/8812?tab=files#latest",
    "https://app.corvane.example/settings/notifications",
    "https://app.corvane.example:443/inbox?page=2",
    "about:blank",
    "https://accounts.google.com/o/oauth2/v2/auth?client_id=1&scope=email",
    "https://github.com/login/oauth/authorize?client_id=abc",
    "https://twitter.com/home",
    "https://docs.example.org/guide/getting-started",
    "http://app.corvane.example/inbox",
    "mailto:support@corvane.example?subject=Help",
    "https://user:pw@app.corvane.example/",
    "data:text/html,<p>hi</p>",
    "blob:https://app.corvane.example/0b4e1c2a-9d3f",
};

void BM_classify_mixed(benchmark::State& state) {
  const Url origin = *Url::parse("https://app.corvane.example");
  std::vector<Url> urls;
  for (const char* text : mixed_addresses)
    urls.push_back(*Url::parse(text));
  std::size_t i = 0;
  for (auto _ : state) {
    const RequestKind kind = (i & 1) ? RequestKind::new_window_request : RequestKind::navigation;
    benchmark::DoNotOptimize(classify(origin, urls[i % urls.size()], kind));
    ++i;
  }
}
BENCHMARK(BM_classify_mixed);

void BM_path_test_short(benchmark::State& state) {
  const std::string texts[] = {"/inbox", "/chat/123?tab=2#latest", "/caf%C3%A9", "/%61pi/keys"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(path_test(texts[i % std::size(texts)]));
    ++i;
  }
}
BENCHMARK(BM_path_test_short);

// The longest text the test examines, passing every rule, so nothing ends early.
void BM_path_test_2048_bytes(benchmark::State& state) {
  std::string text = "/search/";
  while (text.size() + 6 <= 2048)
    text += "%C3%A9";
  text.resize(2048, 'a');
  if (!path_test(text)) state.SkipWithError("the input must pass every rule");
  for (auto _ : state)
    benchmark::DoNotOptimize(path_test(text));
}
BENCHMARK(BM_path_test_2048_bytes);

} // namespace
