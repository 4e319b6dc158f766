#include "update/http.hpp"

#include <algorithm>
#include <charconv>
#include <new>
#include <stdexcept>

namespace corvane::update {

namespace {

constexpr std::string_view kTooLarge = "the response is larger than allowed";

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Collects one response: the head, then the body within the cap. A redirect's body is
// not read.
class Collector final : public ResponseSink {
public:
  explicit Collector(std::uint64_t max_body) : max_body_(max_body) {}

  bool on_head(const ResponseHead& head) override {
    status_ = head.status;
    if (is_redirect(head.status) && head.location) {
      location_ = head.location;
      return false;
    }
    // RFC 9112 §6.3: a Content-Length that cannot be read leaves the body's end unknown;
    // read as the parser allows, "12 bytes" or "0x19" would end it early.
    std::optional<std::uint64_t> length;
    for (const std::string& value : head.content_length) {
      const auto parsed = parse_content_length(value);
      if (!parsed || (length && *parsed != *length))
        return refuse("the response's Content-Length is not a length");
      length = parsed;
    }
    length_ = length;
    if (length && *length > max_body_) return refuse(kTooLarge);
    return !length || reserve(static_cast<std::size_t>(*length));
  }

  bool on_body(std::string_view piece) override {
    if (piece.size() > max_body_ - body_.size()) return refuse(kTooLarge);
    const std::size_t needed = body_.size() + piece.size();
    if (needed > body_.capacity() &&
        !reserve(grown_capacity(body_.capacity(), needed, static_cast<std::size_t>(max_body_))))
      return false;
    body_.append(piece);
    return true;
  }

  const std::optional<std::string>& refused() const { return refused_; }
  const std::optional<std::string>& location() const { return location_; }

  Result<HttpResponse> response() && {
    if (length_ && body_.size() != *length_)
      return fail("the response ended before its Content-Length");
    return HttpResponse{status_, std::move(body_)};
  }

private:
  bool refuse(std::string_view why) {
    refused_ = std::string(why);
    return false;
  }
  // A failed allocation refuses the response instead of ending the client. A fresh
  // string gets exactly the capacity asked for; reserve() on the body itself would at
  // least double it.
  bool reserve(std::size_t capacity) {
    try {
      std::string grown;
      grown.reserve(capacity);
      grown.append(body_);
      body_.swap(grown);
      return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return refuse("there is not enough memory for the response");
  }

  std::uint64_t max_body_;
  long status_ = 0;
  std::optional<std::uint64_t> length_;
  std::optional<std::string> location_;
  std::optional<std::string> refused_;
  std::string body_;
};

} // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  for (char c : value)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  // Too many digits for 64 bits is certainly more than any cap.
  if (ec == std::errc::result_out_of_range) return UINT64_MAX;
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return n;
}

std::size_t grown_capacity(std::size_t capacity, std::size_t needed, std::size_t cap) {
  constexpr std::size_t kFirst = 16 * 1024;
  const std::size_t doubled = capacity > cap / 2 ? cap : 2 * capacity;
  return std::max(needed, std::min(cap, std::max(doubled, kFirst)));
}

Result<url::Url> redirect_target(const url::Url& from, std::string_view location) {
  auto target = url::Url::parse(location, &from);
  if (!target) return fail("a redirect leads to no address");
  if (target->scheme() != "https") return fail("a redirect leaves https");
  // Credentials in a redirect would be sent to a server the release server named.
  if (!target->username().empty() || !target->password().empty())
    return fail("a redirect carries credentials");
  return std::move(*target);
}

Result<HttpResponse> http_get(const HttpRequest& request, HttpsClient client) {
  // The client gets our serialisation, not the text as it was written: what our parser
  // accepts (a space, a backslash) another parser may not.
  auto url = url::Url::parse(request.url);
  if (!url) return fail("the address is not a URL");
  if (url->scheme() != "https") return fail("the address is not https");
  for (int redirects = 0;; ++redirects) {
    Collector collector(request.max_body);
    const Result<void> sent = client(
        {url->href(), request.accept, request.user_agent, request.extra_ca_certificate}, collector);
    if (collector.refused()) return fail(*collector.refused());
    if (collector.location()) {
      if (redirects == kMaxRedirects) return fail("too many redirects");
      auto next = redirect_target(*url, *collector.location());
      if (!next) return next.error();
      url = std::move(*next);
      continue;
    }
    if (!sent) return sent.error();
    return std::move(collector).response();
  }
}

} // namespace corvane::update
