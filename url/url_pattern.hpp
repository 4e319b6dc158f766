// The part of WHATWG URL Pattern (https://urlpattern.spec.whatwg.org/) that the client needs:
// constructor strings whose components are literal text and "*" wildcards, such as
// "https://app.host.example/*", "mailto:*" or "https://*".
#pragma once

#include "base/result.hpp"
#include "url/url.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::url {

// The components of a URL pattern, in the standard's order
// (https://urlpattern.spec.whatwg.org/#urlpattern-class).
enum PatternComponent : std::size_t {
  kProtocol,
  kUsername,
  kPassword,
  kHostname,
  kPort,
  kPathname,
  kSearch,
  kHash,
  kPatternComponentCount
};

class UrlPattern {
public:
  // Parses a constructor string. Named groups, regular expressions, "{...}" groups and the
  // "?", "+" modifiers are refused with an error, as are relative patterns (no base URL).
  static corvane::Result<UrlPattern> create(std::string_view constructor_string);

  // Whether every component of `url` matches. Allocates nothing.
  bool test(const Url& url) const;

private:
  // One component's pattern: literal pieces with a "*" between each two of them, already
  // canonicalised. {""} matches only the empty string; {"", ""} matches anything.
  struct Component {
    std::vector<std::string> pieces;
    bool matches(std::string_view value) const;
  };

  UrlPattern() = default;
  std::array<Component, kPatternComponentCount> components_;
};

} // namespace corvane::url
