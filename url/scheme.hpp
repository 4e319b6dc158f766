// The special schemes (https://url.spec.whatwg.org/#special-scheme) and their default
// ports: the one list that the URL parser and URL patterns share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace corvane::url {

// A special scheme, or kOther. The values index kSpecialSchemes.
enum class Scheme : std::uint8_t { kFtp, kFile, kHttp, kHttps, kWs, kWss, kOther };

struct SpecialScheme {
  std::string_view name;
  int default_port; // -1: "file" has none
};

inline constexpr SpecialScheme kSpecialSchemes[] = {
    {"ftp", 21}, {"file", -1}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443},
};

// `lowered` is a scheme in ASCII lower case. Every parse asks once, and most schemes differ
// from each name in length, so lengths are compared first and bytes only then.
constexpr Scheme classify_scheme(std::string_view lowered) {
  for (std::size_t i = 0; i < std::size(kSpecialSchemes); ++i) {
    const std::string_view name = kSpecialSchemes[i].name;
    if (name.size() != lowered.size()) continue;
    std::size_t k = 0;
    while (k < name.size() && name[k] == lowered[k])
      ++k;
    if (k == name.size()) return static_cast<Scheme>(i);
  }
  return Scheme::kOther;
}

// The default port, or -1 for "file" and for schemes that are not special.
constexpr int scheme_default_port(Scheme scheme) {
  return scheme == Scheme::kOther ? -1
                                  : kSpecialSchemes[static_cast<std::size_t>(scheme)].default_port;
}

} // namespace corvane::url
