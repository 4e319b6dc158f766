// A scroll through a long page of messages in the client's own window, beside the
// same page in a bare WebKitGTK window under the policy the client runs (never) and
// under the engine's default. The page, served by the substitute service, scrolls by
// 40 pixels every animation frame for 300 frames and reports the mean time between
// its frames (the display's refresh interval when every frame keeps up) to the
// service. Rounds are interleaved, each run with a fresh profile.
// Prints rows of the `make bench` table. Needs a display and a session bus.
//
//   scroll_bench [rounds]     (default 10)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/echo_page.hpp"
#include "bench/process_run.hpp"
#include "bench/table.hpp"
#include "tests/support/service.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using corvane::bench::figure;
using corvane::bench::ratio;
using corvane::bench::row;
using corvane::bench::spread;

// A message list: text, a few styled boxes and rounded avatars per row.
constexpr const char* kPage = R"(<!doctype html><title>scroll</title><style>
.m{display:flex;gap:12px;padding:8px;border-bottom:1px solid #ddd}
.a{width:40px;height:40px;border-radius:50%;background:linear-gradient(#48c,#8ce)}
</style><body><script>
let rows = '';
for (let i = 0; i < 2000; ++i)
  rows += `<div class=m><div class=a></div><div><b>Sender ${i}</b>` +
          `<p>A message with a few words of text, number ${i}.</p></div></div>`;
document.body.innerHTML = rows;
addEventListener('load', () => {
  let frames = 0, first = 0;
  const step = (now) => {
    if (frames === 0) first = now;
    if (++frames > 300) return fetch('/frames?' + ((now - first) / 300).toFixed(2));
    scrollBy(0, 40);
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
});
</script>)";

struct Side {
  std::string name, program;
  std::vector<std::string> args;
  std::vector<double> interval_ms;
};

// The interval the page reported since `mark`, waiting up to a minute.
std::optional<double> reported(const corvane::test::Service& service, std::size_t mark) {
  const auto start = Clock::now();
  while (Clock::now() - start < 60s) {
    const auto lines = service.requests();
    for (std::size_t i = mark; i < lines.size(); ++i)
      if (lines[i].starts_with("GET /frames?")) return std::atof(lines[i].c_str() + 12);
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
  corvane::test::Service service;
  if (!service.ready()) {
    std::fprintf(stderr, "the substitute service did not start\n");
    return 1;
  }
  const std::string link = corvane::bench::echo_link(kPage);
  const std::string bare = std::string(CORVANE_BUILD_DIR) + "/bench/bare_webkit";
  const std::string cert = std::string(CORVANE_TLS_DIR) + "/srv.pem";
  std::vector<Side> sides{
      {"corvane", std::string(CORVANE_BUILD_DIR) + "/corvane", {link}, {}},
      {"bare window, acceleration never", bare, {link, cert, "never"}, {}},
      {"bare window, default policy", bare, {link, cert}, {}},
  };
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < sides.size(); ++i) {
      Side& side = sides[round % 2 ? sides.size() - 1 - i : i];
      const std::size_t mark = service.requests().size();
      corvane::bench::Run run;
      if (!run.start(side.program, side.args)) continue;
      if (const auto ms = reported(service, mark); ms && *ms > 0) side.interval_ms.push_back(*ms);
    }
  }
  const auto ours = spread(sides[0].interval_ms);
  for (std::size_t i = 1; i < sides.size(); ++i) {
    const auto theirs = spread(sides[i].interval_ms);
    const std::string what = "scroll of a long page, frame interval (vs " + sides[i].name + ")";
    if (ours.rounds == 0)
      row(what, "dropped: the client's page reported no frames", figure(theirs, "ms"), "-", "-");
    else
      row(what, figure(ours, "ms"), figure(theirs, "ms"), ratio(ours, theirs), "-");
  }
  return 0;
}
