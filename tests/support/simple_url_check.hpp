// Holds the URL parser's short way against the full parser on one input: where the short
// way takes it, both must give the same URL, component by component, and the same URLs
// when it serves as the base of relative references (which reads its inner offsets).
#pragma once

#include "url/url.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace corvane::testing {

inline std::string describe(const std::optional<url::Url>& url) {
  if (!url) return "failure";
  std::string d = url->href();
  for (std::string_view part : {url->scheme(), url->username(), url->password(), url->hostname(),
                                url->pathname(), url->search(), url->hash()}) {
    d += " |";
    d += part;
  }
  d += " |" + url->host() + " |" + url->origin().serialize();
  d += url->has_host() ? " host" : " no-host";
  d += url->is_special() ? " special" : "";
  d += url->has_opaque_path() ? " opaque" : "";
  return d;
}

// References that read every part of a base: scheme, authority, path, query.
inline constexpr std::string_view kRelativeReferences[] = {
    "", "x", "./x", "../x", "/x", "//other.example/x", "?q", "#f", "x?q#f", "..", "https:x",
};

// Empty when the short way does not take `input` or agrees with the full parser given
// `base` (which the short way never reads); else what differs.
inline std::string simple_url_difference(std::string_view input, const url::Url* base = nullptr) {
  std::optional<url::Url> simple, full;
  if (!url::detail::parse_simple_into(input, simple)) return {};
  url::detail::parse_full_into(input, base, full);
  if (describe(simple) != describe(full))
    return "short way: " + describe(simple) + "\nfull parser: " + describe(full);
  if (!simple) return {};
  for (std::string_view reference : kRelativeReferences) {
    const std::string a = describe(url::Url::parse(reference, &*simple));
    const std::string b = describe(url::Url::parse(reference, &*full));
    if (a != b)
      return "\"" + std::string(reference) + "\" against the short way's URL: " + a +
             "\nagainst the full parser's: " + b;
  }
  return {};
}

} // namespace corvane::testing
