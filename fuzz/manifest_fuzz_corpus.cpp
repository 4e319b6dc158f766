// Runs the manifest fuzz body over manifests of every shape the release server may
// publish and a few it must not, and over every prefix of each.
#include <string>
#include <vector>

using namespace std::string_literals;

#include "fuzz/corpus.hpp"

namespace {

// Most seeds bend one rule and keep the rest ordinary: 2026 is no leap year, so 2026-02-29 is a
// date that does not exist, and "01.2.0" has a leading zero.
std::vector<std::string> seeds() {
  return {
      R"({"version":"v1.2.0","notes":"Fixes","pub_date":"2026-12-18T12:00:00.5+01:00",)"
      R"("platforms":{"windows-x86_64-nsis":{"url":"https://r.example/a.exe","signature":"c2ln"},)"
      R"("windows-x86_64":{"url":"https://r.example/a.msi","signature":"c2ln"}}})",
      R"({"name":"1.0.0-rc.1+b.7","url":"https://r.example/a.zip","signature":"s"})",
      R"({"version":"2.0.0","platforms":{"linux":{"url":"https://r.example/l","signature":"s"}},)"
      R"("url":"https://r.example/a.exe","signature":"s"})",
      R"({"version":"0.0.1","url":"https://r.example/a","signature":"s","extra":[null,{}]})",
      R"({"version":"1.2.0","pub_date":"2026-02-29T00:00:00Z","url":"u","signature":"s"})",
      R"({"version":"01.2.0","url":"https://r.example/a","signature":"s"})",
      R"({"version":"1.2.0","version":"1.3.0","url":"https://r.example/a","signature":"s"})",
      R"({"version":"1.2.0\u0000","url":"https://r.example/\ud800","signature":"s"})",
      "{\"version\":\"1.2.0\",\"url\":\"https://r.example/\xff\",\"signature\":\"s\"}",
      R"([{"version":"1.2.0"}])",
      "{\"version\":\"1.2.0\",\"url\":\"https://r.example/a\",\"signature\":\"s\"}\0"
      "{\"version\":\"9.0.0\"}"s,
      "",
  };
}

} // namespace

// The temporary vector lives until run_corpus returns, and that result is the exit status.
int main() {
  return corvane::fuzz::run_corpus(seeds());
}
