#include "policy/classify.hpp"

#include "policy/ascii.hpp"
#include "policy/providers.hpp"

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

bool is_provider_host(std::string_view host) {
  for (const std::string_view provider : provider_hosts) {
    if (ascii_equals_lower(host, provider)) return true;
  }
  return false;
}

// Whole segments only: "/login/oauth" covers "/login/oauth/authorize" but not
// "/login/oauthx". Case matters, as it does for the server.
bool path_is_under(std::string_view path, std::string_view prefix) {
  if (!path.starts_with(prefix)) return false;
  return path.size() == prefix.size() || path[prefix.size()] == '/';
}

bool is_provider_path(std::string_view host, std::string_view path) {
  for (const ProviderPath& provider : provider_paths) {
    if (ascii_equals_lower(host, provider.host) && path_is_under(path, provider.path_prefix)) {
      return true;
    }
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
  // Exactly the blank page: "about:blank#x" is a different document and falls
  // through to the blocked schemes below.
  if (url.href() == "about:blank") return provider_verdict(kind);

  const std::string_view scheme = url.scheme();
  if (scheme == "mailto") return Verdict::external;
  if (scheme != "http" && scheme != "https") return Verdict::blocked;

  if (has_credentials(url)) return Verdict::blocked;
  if (same_origin(production_origin, url)) return Verdict::in_app;
  // Plain http is never trusted with a provider's sign-in or payment page.
  if (scheme == "https" &&
      (is_provider_host(url.hostname()) || is_provider_path(url.hostname(), url.pathname()))) {
    return provider_verdict(kind);
  }
  return Verdict::external;
}

} // namespace corvane::policy
