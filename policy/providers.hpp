// The sign-in and payment providers that may open in a pop-up window. The
// classifier reads these tables, and so does anything that must agree with it
// (an engine-side filter generated from them, for instance). Hosts are lower
// case, without scheme, port or path.
#pragma once

#include <array>
#include <string_view>

namespace corvane::policy {

// Hosts whose every https address belongs to the provider's sign-in or checkout flow.
inline constexpr std::array<std::string_view, 3> provider_hosts = {
    "accounts.google.com",
    "appleid.apple.com",
    "checkout.stripe.com",
};

// A general-purpose site whose sign-in flow lives under one path.
struct ProviderPath {
  std::string_view host;
  std::string_view path_prefix;
};

inline constexpr std::array<ProviderPath, 4> provider_paths = {{
    {"github.com", "/login/oauth"},
    {"slack.com", "/oauth"},
    {"x.com", "/i/oauth2"},
    {"twitter.com", "/i/oauth2"},
}};

} // namespace corvane::policy
