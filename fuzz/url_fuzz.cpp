// The URL parser on arbitrary bytes: parse, serialise, parse the serialisation again; the
// second serialisation must be the first. With a base the same holds for the resolved URL.
// Every getter is read and held against the serialisation, and the parser's short way
// against the full parser.
#include "tests/support/simple_url_check.hpp"
#include "url/url.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using corvane::url::Url;

// Where `part` starts in `whole`, or abort when it is not a view into it. An empty
// part may be anywhere.
std::size_t offset_in(std::string_view whole, std::string_view part) {
  if (part.empty()) return whole.size();
  if (part.data() < whole.data() || part.data() + part.size() > whole.data() + whole.size())
    std::abort();
  return static_cast<std::size_t>(part.data() - whole.data());
}

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

void check_getters(const Url& url) {
  const std::string_view href = url.href();
  if (url.protocol() != std::string(url.scheme()) + ":") std::abort();
  if (href.substr(0, url.protocol().size()) != url.protocol()) std::abort();
  if (url.is_special() != is_special(url.scheme())) std::abort();

  // The components are views into the serialisation, in its order.
  const std::string_view parts[] = {url.username(), url.password(), url.hostname(),
                                    url.pathname(), url.search(),   url.hash()};
  std::size_t at = url.scheme().size();
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    const std::size_t start = offset_in(href, part);
    if (start < at) std::abort();
    at = start + part.size();
  }
  if (!url.search().empty() && url.search().front() != '?') std::abort();
  if (!url.hash().empty() && (url.hash().front() != '#' || !href.ends_with(url.hash())))
    std::abort();
  if (!url.has_host() && !url.hostname().empty()) std::abort();
  if (!url.has_host() && (!url.username().empty() || url.port())) std::abort();
  if ((!url.username().empty() || !url.password().empty()) && href.find('@') == href.npos)
    std::abort();

  // The scheme's default port is never kept.
  if (url.port() && url.port() == corvane::url::default_port(url.scheme())) std::abort();
  const std::string port = url.port() ? ":" + std::to_string(*url.port()) : "";
  if (url.host() != std::string(url.hostname()) + port) std::abort();

  // A special URL but file has a tuple origin, every other one an opaque one ("null"),
  // blob: aside, whose origin is that of the http(s) URL in its path.
  const corvane::url::Origin value = url.origin();
  const std::string origin = value.serialize();
  if (value.is_opaque() != (origin == "null")) std::abort();
  // The test without building origins agrees with the values.
  if (corvane::url::is_same_origin(url, url) != !value.is_opaque()) std::abort();
  if (url.is_special() && url.scheme() != "file") {
    if (origin != url.protocol() + "//" + url.host()) std::abort();
  } else if (url.scheme() == "blob") {
    if (origin != "null" && !origin.starts_with("http://") && !origin.starts_with("https://"))
      std::abort();
  } else if (origin != "null") {
    std::abort();
  }
}

void check_round_trip(std::string_view input, const Url* base) {
  const auto url = Url::parse(input, base);
  if (!url) return;
  const auto again = Url::parse(url->href());
  if (!again || again->href() != url->href()) std::abort();
  check_getters(*url);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_round_trip(input, nullptr);
  // The parser's short way agrees with the full parser wherever it is taken.
  if (!corvane::testing::simple_url_difference(input).empty()) std::abort();
  static const auto http_base = Url::parse("https://user:pw@app.example:8443/a/b?q#f");
  static const auto file_base = Url::parse("file:///C:/dir/file");
  static const auto opaque_base = Url::parse("sc:opaque?q#f");
  static const auto path_base = Url::parse("sc:/a/b");
  check_round_trip(input, &*http_base);
  check_round_trip(input, &*file_base);
  check_round_trip(input, &*opaque_base);
  check_round_trip(input, &*path_base);
  return 0;
}
