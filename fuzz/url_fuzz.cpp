// The URL parser on arbitrary bytes: parse, serialise, parse the serialisation again; the
// second serialisation must be the first. With a base the same holds for the resolved URL.
#include "url/url.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check_round_trip(std::string_view input, const corvane::url::Url* base) {
  const auto url = corvane::url::Url::parse(input, base);
  if (!url) return;
  const auto again = corvane::url::Url::parse(url->href());
  if (!again || again->href() != url->href()) std::abort();
  // The getters stay inside the serialisation.
  (void)url->origin();
  (void)url->host();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_round_trip(input, nullptr);
  static const auto http_base =
      corvane::url::Url::parse("https://user:pw@app.example:8443/a/b?q#f");
  static const auto file_base = corvane::url::Url::parse("file:///C:/dir/file");
  static const auto opaque_base = corvane::url::Url::parse("sc:opaque?q#f");
  static const auto path_base = corvane::url::Url::parse("sc:/a/b");
  check_round_trip(input, &*http_base);
  check_round_trip(input, &*file_base);
  check_round_trip(input, &*opaque_base);
  check_round_trip(input, &*path_base);
  return 0;
}
