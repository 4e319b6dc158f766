// Feeds arbitrary bytes to the deep-link resolution, as one link and as a command
// line: whatever resolves is an address of the production origin whose own path,
// query and fragment pass the path test, so nothing from outside opens a blocked area.
#include "desktop/deep_link.hpp"
#include "policy/classify.hpp"
#include "policy/path_test.hpp"
#include "url/url.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using corvane::url::Url;

const Url& production_origin() {
  static const Url origin = *Url::parse("https://app.corvane.example");
  return origin;
}

void check_opens_in_app(const Url& url) {
  if (!corvane::policy::same_origin(production_origin(), url)) std::abort();
  std::string path(url.pathname());
  path += url.search();
  path += url.hash();
  if (!corvane::policy::path_test(path)) std::abort();
}

// Arguments separated by NUL bytes, as a command line arrives; the first is the
// program path.
std::vector<std::string> arguments(std::string_view text) {
  std::vector<std::string> args;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\0', start);
    args.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return args;
    start = end + 1;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto resolved = corvane::desktop::resolve_deep_link(text, production_origin()))
    check_opens_in_app(*resolved);

  const Url start = corvane::desktop::start_url(arguments(text), production_origin());
  // The production origin itself is the start URL when nothing resolves.
  if (start.href() != production_origin().href()) check_opens_in_app(start);
  return 0;
}
