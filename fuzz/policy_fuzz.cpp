// Feeds arbitrary bytes to the navigation policy, both as a path text and as an
// address (absolute, and relative to the production origin as a deep link is).
#include "policy/classify.hpp"
#include "policy/path_test.hpp"
#include "url/url.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

using corvane::policy::classify;
using corvane::policy::path_test;
using corvane::policy::RequestKind;
using corvane::policy::same_origin;
using corvane::policy::Verdict;
using corvane::url::Url;

const Url& production_origin() {
  static const Url origin = *Url::parse("https://app.corvane.example");
  return origin;
}

void check_verdicts(const Url& url) {
  const Verdict navigation = classify(production_origin(), url, RequestKind::navigation);
  const Verdict new_window = classify(production_origin(), url, RequestKind::new_window_request);
  // Only a new-window request can get a pop-up, and the request kind changes
  // nothing but that.
  if (navigation == Verdict::pop_up) std::abort();
  if (navigation != new_window &&
      !(navigation == Verdict::in_app && new_window == Verdict::pop_up)) {
    std::abort();
  }
  // The same origin is always loaded in the window, whatever the request.
  if (same_origin(production_origin(), url) && new_window != Verdict::in_app) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const bool accepted = path_test(text);

  if (const std::optional<Url> url = Url::parse(text)) check_verdicts(*url);

  if (const std::optional<Url> resolved = Url::parse(text, &production_origin())) {
    check_verdicts(*resolved);
    // What the path test lets through is opened under the production origin; it
    // must never resolve to somewhere else.
    if (accepted && !same_origin(production_origin(), *resolved)) std::abort();
  }
  return 0;
}
