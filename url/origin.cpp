#include "url/origin.hpp"

#include "url/url.hpp"

namespace corvane::url {
namespace {

std::optional<std::uint16_t> non_default_port(std::string_view scheme,
                                              std::optional<std::uint16_t> port) {
  return port && port == default_port(scheme) ? std::nullopt : port;
}

// Special schemes but "file" have tuple origins; "file" is left to the implementation,
// and like the engines we make it opaque.
bool has_tuple_origin(const Url& url) {
  return url.is_special() && url.scheme() != "file";
}

} // namespace

Origin Origin::tuple(std::string_view scheme, std::string_view host,
                     std::optional<std::uint16_t> port) {
  Origin origin;
  origin.scheme_ = scheme;
  origin.host_ = host;
  origin.port_ = non_default_port(scheme, port);
  origin.opaque_ = false;
  return origin;
}

bool Origin::is_same_origin(const Origin& other) const {
  // 1. If A and B are the same opaque origin, then return true. (Two values never are.)
  // 2. If A and B are both tuple origins and their schemes, hosts, and port are
  //    identical, then return true.
  // 3. Return false.
  return !opaque_ && !other.opaque_ && scheme_ == other.scheme_ && host_ == other.host_ &&
         port_ == other.port_;
}

std::string Origin::serialize() const {
  // 1. If origin is an opaque origin, then return "null".
  if (opaque_) return "null";
  // 2-4. The scheme, "://", and the serialised host.
  std::string out = scheme_ + "://" + host_;
  // 5. If origin's port is non-null, append ":" and the port, serialised.
  if (port_) {
    out += ':';
    out += std::to_string(*port_);
  }
  return out;
}

bool is_same_tuple(const Url& a, const Url& b) {
  return a.has_host() && b.has_host() && a.scheme() == b.scheme() && a.hostname() == b.hostname() &&
         non_default_port(a.scheme(), a.port()) == non_default_port(b.scheme(), b.port());
}

bool is_same_origin(const Url& a, const Url& b) {
  if (a.scheme() == "blob" || b.scheme() == "blob") return a.origin().is_same_origin(b.origin());
  return has_tuple_origin(a) && has_tuple_origin(b) && is_same_tuple(a, b);
}

// https://url.spec.whatwg.org/#concept-url-origin
Origin Url::origin() const {
  // "blob": the origin of the URL in the path, when that is an http(s) URL.
  if (scheme() == "blob") {
    auto inner = Url::parse(pathname());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return Origin();
  }
  if (!has_tuple_origin(*this)) return Origin();
  return Origin::tuple(scheme(), hostname(), port());
}

} // namespace corvane::url
