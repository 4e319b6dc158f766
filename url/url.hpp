// Our WHATWG URL parser and serialiser (https://url.spec.whatwg.org/).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url/origin.hpp"

namespace corvane::url {

class Url;

namespace detail {
// The two ways through the parser, each writing its URL into `result` (empty on failure).
// The short way (url/simple_url.cpp) takes plain absolute http(s) addresses; for anything
// else it returns false and leaves `result` alone, and the full parser decides. The tests
// hold the two against each other.
[[nodiscard]] bool parse_simple_into(std::string_view input, std::optional<Url>& result);
void parse_full_into(std::string_view input, const Url* base, std::optional<Url>& result);
} // namespace detail

// A parsed URL. The serialisation is kept in one buffer; the components are
// offsets into it.
class Url {
public:
  // The basic URL parser with an optional base. Failure is std::nullopt; never
  // throws and never reads past `input`.
  static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

  const std::string& href() const { return href_; }
  // The components are slices of href_. Those that the navigation policy reads on
  // every navigation are defined here, so that reading one costs no call.
  //
  // The scheme is "https", without ':'.
  std::string_view scheme() const { return std::string_view(href_).substr(0, scheme_end_); }
  std::string protocol() const; // "https:"
  std::string_view username() const {
    return std::string_view(href_).substr(username_start_, username_end_ - username_start_);
  }
  std::string_view password() const {
    if (password_end_ == username_end_) return {};
    return std::string_view(href_).substr(username_end_ + 1, password_end_ - username_end_ - 1);
  }
  bool has_host() const { return has_host_; } // the host is not null
  // The serialised host ("" when null); IPv6 in brackets.
  std::string_view hostname() const {
    return std::string_view(href_).substr(host_start_, host_end_ - host_start_);
  }
  std::string host() const; // hostname, then ":" and the port when one is set
  std::optional<std::uint16_t> port() const {
    if (!has_port_) return std::nullopt;
    return port_;
  }
  std::string_view pathname() const {
    return std::string_view(href_).substr(pathname_start_, path_end() - pathname_start_);
  }
  std::string_view search() const; // "" or "?..."
  std::string_view hash() const;   // "" or "#..."
  bool has_opaque_path() const { return opaque_path_; }
  bool is_special() const { return special_; }
  Origin origin() const;

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

private:
  friend struct UrlParser;
  friend bool detail::parse_simple_into(std::string_view input, std::optional<Url>& result);
  friend void detail::parse_full_into(std::string_view input, const Url* base,
                                      std::optional<Url>& result);
  static constexpr std::uint32_t kNone = 0xffffffff;

  Url() = default;
  std::uint32_t path_end() const {
    if (query_start_ != kNone) return query_start_;
    if (fragment_start_ != kNone) return fragment_start_;
    return static_cast<std::uint32_t>(href_.size());
  }

  // Offsets into href_. Without a host every authority offset equals scheme_end_ + 1.
  std::string href_;
  std::uint32_t scheme_end_ = 0;     // the ':' after the scheme
  std::uint32_t username_start_ = 0; // after "//"
  std::uint32_t username_end_ = 0;   // ':' before the password, '@', or host_start_
  std::uint32_t password_end_ = 0;   // == username_end_ without a password
  std::uint32_t host_start_ = 0;
  std::uint32_t host_end_ = 0;
  std::uint32_t authority_end_ = 0;      // after the port
  std::uint32_t pathname_start_ = 0;     // after a "/." that keeps "//" paths apart from hosts
  std::uint32_t query_start_ = kNone;    // the '?', or kNone when the query is null
  std::uint32_t fragment_start_ = kNone; // the '#', or kNone when the fragment is null
  std::uint16_t port_ = 0;               // valid when has_port_
  bool has_port_ = false;
  bool has_host_ = false;
  bool opaque_path_ = false;
  bool special_ = false;
};

// The special scheme's default port ("https" -> 443), or none.
std::optional<std::uint16_t> default_port(std::string_view scheme);

} // namespace corvane::url
