// Origins as values (https://html.spec.whatwg.org/multipage/browsers.html#origin):
// a tuple of scheme, host and port, or opaque.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::url {

class Url;

class Origin {
public:
  // A new opaque origin. Opaque origins are same origin with nothing: every one is
  // unique, and a value cannot tell two copies of one apart from two different ones.
  Origin() = default;

  // A tuple origin. A port equal to the scheme's default is stored as none, as the
  // URL parser does, so that "https://host:443" and "https://host" are one origin.
  static Origin tuple(std::string_view scheme, std::string_view host,
                      std::optional<std::uint16_t> port);

  bool is_opaque() const { return opaque_; }
  std::string_view scheme() const { return scheme_; }
  std::string_view host() const { return host_; } // serialised; IPv6 in brackets
  std::optional<std::uint16_t> port() const { return port_; }

  // https://html.spec.whatwg.org/multipage/browsers.html#same-origin
  bool is_same_origin(const Origin& other) const;

  // https://html.spec.whatwg.org/multipage/browsers.html#ascii-serialisation-of-an-origin
  std::string serialize() const;

private:
  std::string scheme_;
  std::string host_;
  std::optional<std::uint16_t> port_;
  bool opaque_ = true;
};

// Whether the origins of `a` and `b` are same origin, without building them (but for
// blob: URLs, whose origin is that of the URL inside them).
bool is_same_origin(const Url& a, const Url& b);

// The tuple test for URLs of any scheme with a host. The standard leaves the origin of
// a non-special scheme opaque, but engines give a scheme that an application registers
// with them a tuple origin, and this is the test that tells such pages apart.
bool is_same_tuple(const Url& a, const Url& b);

} // namespace corvane::url
