#include "policy/classify.hpp"

#include "policy/providers.hpp"

#include <algorithm>
#include <string_view>

namespace corvane::policy {
namespace {

// An address with credentials in it is a classic phishing disguise
// (https://app.corvane.example@evil.example/), so it is never trusted.
bool has_credentials(const url::Url& url) {
  return !url.username().empty() || !url.password().empty();
}

// Providers and the blank page load in place when the main window navigates, and
// get a window of their own when a page asks for one, so that sign-in flows that
// expect `window.opener` keep working.
Verdict provider_verdict(RequestKind kind) {
  return kind == RequestKind::navigation ? Verdict::in_app : Verdict::pop_up;
}

constexpr bool is_lower_case(std::string_view host) {
  return std::ranges::none_of(host, [](char c) { return c >= 'A' && c <= 'Z'; });
}
static_assert(std::ranges::all_of(provider_hosts, is_lower_case));
static_assert(std::ranges::all_of(provider_paths, is_lower_case, &ProviderPath::host));

// `host` is an http(s) address's, which the host parser has lower-cased (domain to
// ASCII), so it compares byte for byte with the lower-case tables.
bool is_provider_host(std::string_view host) {
  return std::ranges::find(provider_hosts, host) != provider_hosts.end();
}

// Whole segments only: "/login/oauth" covers "/login/oauth/authorize" but not
// "/login/oauthx". Case matters, as it does for the server.
bool path_is_under(std::string_view path, std::string_view prefix) {
  if (!path.starts_with(prefix)) return false;
  return path.size() == prefix.size() || path[prefix.size()] == '/';
}

bool is_provider_path(std::string_view host, std::string_view path) {
  for (const ProviderPath& provider : provider_paths) {
    if (host == provider.host && path_is_under(path, provider.path_prefix)) return true;
  }
  return false;
}

} // namespace

bool same_origin(const url::Url& production_origin, const url::Url& url) {
  // A blob: address takes the origin of the one inside it, but it is never one of the
  // service's addresses: the schemes must be equal.
  return !has_credentials(url) && url.scheme() == production_origin.scheme() &&
         url::is_same_origin(production_origin, url);
}

Verdict classify(const url::Url& production_origin, const url::Url& url, RequestKind kind) {
  // The scheme alone decides most addresses, so it comes first.
  const std::string_view scheme = url.scheme();
  const bool https = scheme == "https";
  if (!https && scheme != "http") {
    if (scheme == "mailto") return Verdict::external;
    // Exactly the blank page: "about:blank#x" is a different document and is
    // blocked with every other scheme.
    if (url.href() == "about:blank") return provider_verdict(kind);
    return Verdict::blocked;
  }

  if (has_credentials(url)) return Verdict::blocked;
  // same_origin(), short of the steps that cannot matter here: an http(s) address's
  // origin is the tuple of scheme, host and port, and the parser stores a default
  // port as none. The host differs most often, so it is compared first.
  const std::string_view host = url.hostname();
  if (host == production_origin.hostname() && scheme == production_origin.scheme() &&
      url.port() == production_origin.port()) {
    return Verdict::in_app;
  }
  // Plain http is never trusted with a provider's sign-in or payment page.
  if (https && (is_provider_host(host) || is_provider_path(host, url.pathname()))) {
    return provider_verdict(kind);
  }
  return Verdict::external;
}

} // namespace corvane::policy
