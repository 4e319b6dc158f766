#include "policy/top_frame_filter.hpp"

#include "policy/providers.hpp"

namespace corvane::policy {

namespace {
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view(".*+?^$()[]{}|\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// "https://host/" and "https://host:port/": a provider matches on any port.
std::vector<std::string> host_prefixes(std::string_view host) {
  const std::string h = "^https://" + escaped(host);
  return {h + "/", h + ":[0-9]+/"};
}
} // namespace

std::vector<std::string> top_frame_url_filters(const url::Url& origin) {
  // The engine serialises URLs as the URL standard does, so the origin's own
  // serialisation (default port dropped, host lower case) is the one to match.
  std::string own = "^";
  own += escaped(origin.href());
  std::vector<std::string> filters{std::move(own)};
  for (std::string_view host : provider_hosts)
    for (auto& prefix : host_prefixes(host))
      filters.push_back(prefix);
  for (const auto& [host, path] : provider_paths) {
    const std::string p = escaped(path.substr(1)); // host_prefixes ends in "/"
    for (auto& prefix : host_prefixes(host))
      for (const char* end : {"$", "/", "[?#]"})
        filters.push_back(prefix + p + end);
  }
  return filters;
}

} // namespace corvane::policy
