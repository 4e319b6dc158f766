// One HTTPS GET of the updater, over the platform's client (update/https_client.hpp):
// the address as our parser serialises it, https only, redirects too, none to an address
// with credentials; a strict Content-Length; a cap on the body that holds by
// Content-Length, while reading and for the memory it takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "update/https_client.hpp"
#include "url/url.hpp"

namespace corvane::update {

struct HttpRequest {
  std::string url;
  std::string accept;
  std::string user_agent;
  // PEM of the certificate authority trusted instead of the system store; empty for
  // the system store.
  std::string extra_ca_certificate;
  std::uint64_t max_body = 0;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

inline constexpr int kMaxRedirects = 10;

// A Content-Length value when it is decimal digits, optionally after "+".
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// What a body's buffer grows to when `needed` bytes (at most `cap`) no longer fit in
// `capacity`: doubling, but never past the cap.
std::size_t grown_capacity(std::size_t capacity, std::size_t needed, std::size_t cap);

// The address a redirect leads to: `location` resolved against the address that
// answered. Only an https address without credentials is followed.
Result<url::Url> redirect_target(const url::Url& from, std::string_view location);

Result<HttpResponse> http_get(const HttpRequest& request,
                              HttpsClient client = platform_https_client());

} // namespace corvane::update
