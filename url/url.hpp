// Our WHATWG URL parser and serialiser (https://url.spec.whatwg.org/).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::url {

// A parsed URL. The serialisation is kept in one buffer; the components are
// offsets into it.
class Url {
public:
  // The basic URL parser with an optional base. Failure is std::nullopt; never
  // throws and never reads past `input`.
  static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

  const std::string& href() const { return href_; }
  std::string_view scheme() const;  // "https", without ':'
  std::string protocol() const;     // "https:"
  std::string_view username() const;
  std::string_view password() const;
  bool has_host() const;             // the host is not null
  std::string_view hostname() const; // serialised host ("" when null); IPv6 in brackets
  std::string host() const;          // hostname, then ":" and the port when one is set
  std::optional<std::uint16_t> port() const;
  std::string_view pathname() const;
  std::string_view search() const;   // "" or "?..."
  std::string_view hash() const;     // "" or "#..."
  bool has_opaque_path() const;
  bool is_special() const;
  std::string origin() const;        // serialised origin; "null" when opaque

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

private:
  std::string href_;
  // Component offsets into href_, filled by the parser.
  std::uint32_t scheme_end_ = 0;    // index of ':'
  std::uint32_t username_end_ = 0;
  std::uint32_t host_start_ = 0;
  std::uint32_t host_end_ = 0;
  std::uint32_t port_value_ = 0;    // valid when has_port_
  std::uint32_t pathname_start_ = 0;
  std::uint32_t search_start_ = 0;  // npos-like when absent: == hash_start_
  std::uint32_t hash_start_ = 0;
  bool has_port_ = false;
  bool has_host_ = false;
  bool opaque_path_ = false;
  friend class UrlBuilder;
};

// The special scheme's default port ("https" -> 443), or none.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace corvane::url
