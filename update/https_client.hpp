// The seam between the updater and the platform's HTTPS client. A client makes one GET
// and follows no redirect: https only, the certificate and the host checked, no proxy
// (whatever the environment says), no content decoding, no header but Accept and
// User-Agent beside what HTTP/1.1 itself needs. Redirects, the cap on the body and the
// reading of Content-Length are the updater's own (update/http.hpp), alike on every
// platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace corvane::update {

struct HttpsGet {
  std::string url; // an https URL as our parser serialises it
  std::string accept;
  std::string user_agent;
  // PEM of the certificate authority trusted instead of the system store; empty for
  // the system store.
  std::string extra_ca_certificate;
};

struct ResponseHead {
  long status = 0;
  // Every Content-Length field's value as it was sent, in order.
  std::vector<std::string> content_length;
  std::optional<std::string> location;
};

// Takes a response as it arrives. The client calls on_head once, when the head of the
// final response (not a 1xx) has arrived, then on_body for each piece of the body. A
// false answer stops the transfer; the client then reports an error.
class ResponseSink {
public:
  virtual bool on_head(const ResponseHead& head) = 0;
  virtual bool on_body(std::string_view piece) = 0;

protected:
  ~ResponseSink() = default;
};

// One GET. An error when no response came, the transfer broke off or the sink stopped
// it; the sink's own state says which.
using HttpsClient = Result<void> (*)(const HttpsGet& request, ResponseSink& sink);

#ifdef _WIN32
// WinHTTP, Windows' own.
Result<void> winhttp_https_get(const HttpsGet& request, ResponseSink& sink);
#else
// libsoup 3, the web engine's own HTTP library, on Linux.
Result<void> soup_https_get(const HttpsGet& request, ResponseSink& sink);
#endif

// The client of the platform being built for.
inline HttpsClient platform_https_client() {
#ifdef _WIN32
  return winhttp_https_get;
#else
  return soup_https_get;
#endif
}

} // namespace corvane::update
