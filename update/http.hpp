// One HTTPS GET with libcurl: https only (redirects too), certificate and host checks
// on, and a cap on the body that holds by Content-Length and while reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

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

// A Content-Length value when it is decimal digits, optionally after "+".
std::optional<std::uint64_t> parse_content_length(std::string_view value);

Result<HttpResponse> http_get(const HttpRequest& request);

} // namespace corvane::update
