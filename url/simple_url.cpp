// The short way through the URL parser for the addresses a web app requests by the
// hundred: "http(s)://" and an ASCII host, then a path, query and fragment with nothing to
// encode or normalise. For these the basic URL parser's output is the input itself (the
// host lowercased, "/" for an empty path), so they are checked in one pass and copied.
// Anything else, however rare, goes to the full parser: this path never says "failure".
#include "url/url.hpp"

#include "base/text.hpp"
#include "url/percent_encode.hpp"

#include <array>

namespace corvane::url {
namespace {

enum SimpleByte : std::uint8_t {
  kHostByte = 1 << 0,     // ASCII alphanumerics, '-', '.', '_': kept by domain to ASCII
  kHostUpper = 1 << 1,    // lowercased in the host
  kPathByte = 1 << 2,     // copied as it is into a special URL's path segment
  kQueryByte = 1 << 3,    // copied as it is into a special URL's query
  kFragmentByte = 1 << 4, // copied as it is into the fragment
  kDigitByte = 1 << 5,
  kAlphaByte = 1 << 6,
};

constexpr std::array<std::uint8_t, 256> make_simple_table() {
  std::array<std::uint8_t, 256> t{};
  for (int b = 'a'; b <= 'z'; ++b)
    t[b] = kHostByte | kAlphaByte;
  for (int b = 'A'; b <= 'Z'; ++b)
    t[b] = kHostByte | kHostUpper | kAlphaByte;
  for (int b = '0'; b <= '9'; ++b)
    t[b] = kHostByte | kDigitByte;
  t['-'] |= kHostByte;
  t['.'] |= kHostByte;
  t['_'] |= kHostByte;
  for (int b = 0x21; b < 0x7f; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    // '\' ends a special URL's segment as '/' does; '?' and '#' end the path, '#' the
    // query.
    if (!detail::in_set(byte, detail::kPath) && b != '\\' && b != '/') t[b] |= kPathByte;
    if (!detail::in_set(byte, detail::kSpecialQuery)) t[b] |= kQueryByte;
    if (!detail::in_set(byte, detail::kFragment)) t[b] |= kFragmentByte;
  }
  return t;
}

constexpr std::array<std::uint8_t, 256> kSimple = make_simple_table();

// The end of the run of bytes from `from` that all have `cls`, four bytes a round.
std::size_t run_end(std::string_view s, std::size_t from, std::uint8_t cls) {
  const auto* data = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t i = from;
  for (; i + 4 <= s.size(); i += 4) {
    if ((kSimple[data[i]] & cls) == 0) return i;
    if ((kSimple[data[i + 1]] & cls) == 0) return i + 1;
    if ((kSimple[data[i + 2]] & cls) == 0) return i + 2;
    if ((kSimple[data[i + 3]] & cls) == 0) return i + 3;
  }
  for (; i < s.size(); ++i)
    if ((kSimple[data[i]] & cls) == 0) return i;
  return s.size();
}

bool starts_with_xn(const char* label, std::size_t size) {
  return size >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
         label[3] == '-';
}

struct SimpleHost {
  std::size_t end = 0; // the byte after the host
  bool simple = false; // domain to ASCII only lowercases it and it cannot end in a number
  bool upper = false;  // it has ASCII upper case to lower
};

// The host from `from` on, in one pass: labels of kHostByte, none empty or starting with
// "xn--" (UTS #46 checks those), the last one starting with a letter.
SimpleHost scan_host(std::string_view s, std::size_t from) {
  const auto* data = reinterpret_cast<const unsigned char*>(s.data());
  SimpleHost host;
  std::size_t label = from;
  std::uint8_t seen = 0;
  std::size_t i = from;
  for (; i < s.size(); ++i) {
    const std::uint8_t cls = kSimple[data[i]];
    if ((cls & kHostByte) == 0) break;
    seen |= cls;
    if (data[i] == '.') {
      if (i == label || starts_with_xn(s.data() + label, i - label)) return host;
      label = i + 1;
    }
  }
  host.end = i;
  host.upper = (seen & kHostUpper) != 0;
  host.simple = i != label && !starts_with_xn(s.data() + label, i - label) &&
                (kSimple[data[label]] & kAlphaByte) != 0;
  return host;
}

// https://url.spec.whatwg.org/#single-dot-path-segment and #double-dot-path-segment all
// start with '.' or "%2e".
bool starts_dot_segment(std::string_view segment) {
  if (segment.empty()) return false;
  if (segment[0] == '.') return true;
  return segment.size() >= 3 && segment[0] == '%' && segment[1] == '2' &&
         (segment[2] | 0x20) == 'e';
}

} // namespace

bool detail::parse_simple_into(std::string_view in, std::optional<Url>& result) {
  // "https://" or "http://", tested without a call.
  if (in.size() < 8 || in.size() > 0x3fffffff || in[0] != 'h' || in[1] != 't' || in[2] != 't' ||
      in[3] != 'p')
    return false;
  const std::size_t scheme_end = in[4] == 's' ? 5 : 4;
  if (in[scheme_end] != ':' || in[scheme_end + 1] != '/' || in[scheme_end + 2] != '/') return false;
  const std::size_t host_start = scheme_end + 3;

  // The host, then an optional port of one to five digits without a leading zero.
  const SimpleHost host = scan_host(in, host_start);
  if (!host.simple) return false;
  std::size_t authority_end = host.end;
  std::uint32_t port = 0;
  if (host.end < in.size() && in[host.end] == ':') {
    authority_end = run_end(in, host.end + 1, kDigitByte);
    const std::size_t digits = authority_end - host.end - 1;
    if (digits == 0 || digits > 5 || in[host.end + 1] == '0') return false;
    for (std::size_t i = host.end + 1; i < authority_end; ++i)
      port = port * 10 + static_cast<std::uint32_t>(in[i] - '0');
    const std::uint32_t default_port = scheme_end == 5 ? 443 : 80;
    if (port > 65535 || port == default_port) return false;
  }

  // The path: no segment may start as a dot segment does ('.' or "%2e"), so that none is
  // one.
  std::size_t p = authority_end;
  const bool empty_path = p == in.size() || in[p] == '?' || in[p] == '#';
  while (p < in.size() && in[p] == '/') {
    ++p;
    if (starts_dot_segment(in.substr(p))) return false;
    p = run_end(in, p, kPathByte);
  }
  std::size_t query_start = Url::kNone;
  if (p < in.size() && in[p] == '?') {
    query_start = p;
    p = run_end(in, p + 1, kQueryByte);
  }
  std::size_t fragment_start = Url::kNone;
  if (p < in.size() && in[p] == '#') {
    fragment_start = p;
    p = run_end(in, p + 1, kFragmentByte);
  }
  if (p != in.size()) return false;

  Url& url = result.emplace(Url{});
  // An empty path of a special URL is "/", which moves what follows by one.
  const std::uint32_t shift = empty_path ? 1 : 0;
  if (empty_path) {
    url.href_.reserve(in.size() + 1);
    url.href_.append(in.data(), authority_end);
    url.href_ += '/';
    url.href_.append(in.data() + authority_end, in.size() - authority_end);
  } else {
    url.href_.assign(in.data(), in.size());
  }
  if (host.upper)
    for (std::size_t i = host_start; i < host.end; ++i)
      url.href_[i] = text::ascii_lower(url.href_[i]);

  const auto at = [](std::size_t i) { return static_cast<std::uint32_t>(i); };
  url.scheme_end_ = at(scheme_end);
  url.username_start_ = url.username_end_ = url.password_end_ = url.host_start_ = at(host_start);
  url.host_end_ = at(host.end);
  url.authority_end_ = url.pathname_start_ = at(authority_end);
  if (query_start != Url::kNone) url.query_start_ = at(query_start) + shift;
  if (fragment_start != Url::kNone) url.fragment_start_ = at(fragment_start) + shift;
  url.has_port_ = authority_end != host.end;
  url.port_ = static_cast<std::uint16_t>(port);
  url.has_host_ = true;
  url.special_ = true;
  return true;
}

} // namespace corvane::url
