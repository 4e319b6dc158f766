#include "policy/path_test.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace corvane::policy {
namespace {

constexpr std::size_t max_path_text_bytes = 2048;

// Server areas that are not pages for the window: API endpoints, the hand-off
// endpoint, embeddable widgets, the admin console, the framework's build output.
constexpr std::array<std::string_view, 5> blocked_path_prefixes = {
    "/app-handoff", "/api", "/embed", "/admin", "/_next",
};

// Encoded ".", "/" and "\": servers and proxies disagree on whether to decode
// them before routing, which is how dot segments and prefixes slip past checks.
constexpr std::array<std::string_view, 3> refused_encodings = {"%2e", "%2f", "%5c"};

// Controls and spaces, backslash and DEL. The URL parser would strip or rewrite
// them (tabs and newlines vanish, a backslash becomes "/"), so the address opened
// would not be the text we examined.
constexpr bool is_refused_byte(unsigned char c) {
  return (c <= 0x20) | (c == 0x5c) | (c == 0x7f);
}

bool has_refused_byte(std::string_view text) {
  // Accumulated without an early exit: a refusal is rare, and the loop then
  // vectorises.
  unsigned char found = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    found |= is_refused_byte(static_cast<unsigned char>(text[i]));
  }
  return found != 0;
}

bool contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

bool has_refused_encoding(std::string_view path) {
  for (std::size_t i = 0; i + 2 < path.size(); ++i) {
    if (path[i] != '%') continue;
    const char first = text::ascii_lower(path[i + 1]);
    const char second = text::ascii_lower(path[i + 2]);
    for (const std::string_view encoding : refused_encodings) {
      if (first == encoding[1] && second == encoding[2]) return true;
    }
  }
  return false;
}

std::string_view path_part(std::string_view text) {
  return text.substr(0, std::min(text.find('?'), text.find('#')));
}

// Decodes into `out`, which is at least as long as `path`. A "%" not followed by
// two hexadecimal digits gives nothing: we cannot know what a server makes of it.
std::optional<std::string_view> percent_decode(std::string_view path, std::span<char> out) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      out[length++] = path[i];
      continue;
    }
    if (path.size() - i < 3) return std::nullopt;
    const int high = text::hex_value(path[i + 1]);
    const int low = text::hex_value(path[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out[length++] = static_cast<char>(high * 16 + low);
    i += 2;
  }
  return std::string_view(out.data(), length);
}

// "." and ".." would be resolved away by the URL parser or the server, so the
// page opened would not be the path we examined. ".well-known" or "..." are
// ordinary names. Every form examined starts with "/", so such a piece shows as
// "/./" or "/../" inside it, or as "/." or "/.." at its end.
bool has_dot_segment(std::string_view path) {
  return contains(path, "/./") || contains(path, "/../") || path.ends_with("/.") ||
         path.ends_with("/..");
}

// "/api" and "/api/keys" are refused, "/apis" is a page.
bool is_under_blocked_prefix(std::string_view path) {
  for (const std::string_view prefix : blocked_path_prefixes) {
    if (text::ascii_starts_with_lower(path, prefix) &&
        (path.size() == prefix.size() || path[prefix.size()] == '/')) {
      return true;
    }
  }
  return false;
}

bool is_acceptable_form(std::string_view path) {
  return !has_dot_segment(path) && !is_under_blocked_prefix(path);
}

} // namespace

bool path_test(std::string_view path_text) {
  if (path_text.empty() || path_text.size() > max_path_text_bytes) return false;
  if (path_text.front() != '/') return false;
  // "//host/x" is a network-path reference: it would leave the production origin.
  if (path_text.starts_with("//")) return false;
  if (has_refused_byte(path_text)) return false;

  // The query and the fragment are the page's business; only the path decides
  // which part of the server we reach.
  const std::string_view path = path_part(path_text);
  if (contains(path, "//")) return false;
  if (has_refused_encoding(path)) return false;

  // Servers route on the decoded path, so examine that too. The path part is at
  // most max_path_text_bytes long and decoding never lengthens it.
  std::array<char, max_path_text_bytes> buffer;
  const std::optional<std::string_view> decoded = percent_decode(path, buffer);
  if (!decoded || !text::is_valid_utf8(*decoded)) return false;
  if (has_refused_byte(*decoded) || contains(*decoded, "//")) return false;

  // "/%61pi/keys" passes as written and is only caught once decoded.
  return is_acceptable_form(path) && is_acceptable_form(*decoded);
}

} // namespace corvane::policy
