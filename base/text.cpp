/*
 * Decodes, checks, writes and trims UTF-8 with ICU's macros, and escapes text for markup. The
 * validity check advances by the lengths the single-sequence decoder returns, while the trim steps
 * through ICU itself from both ends. No state is kept between calls. Offsets are cast to 32-bit
 * integers for ICU, so texts given to the decoder or the trim must stay below 2 GiB.
 */
#include "base/text.hpp"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace corvane::text {

Utf8Sequence next_utf8(std::string_view s, std::size_t i) {
  // ICU's macro skips exactly the maximal subpart of an ill-formed sequence, as the
  // WHATWG decoder does (https://encoding.spec.whatwg.org/#utf-8-decoder).
  auto at = static_cast<std::int32_t>(i);
  UChar32 c = 0;
  U8_NEXT(s.data(), at, static_cast<std::int32_t>(s.size()), c);
  const auto length = static_cast<std::size_t>(at) - i;
  // ICU reports an ill-formed sequence as a negative value but has still moved `at`, so the length
  // is at least 1 and a caller's loop advances.
  if (c < 0) return {U'\uFFFD', length, false};
  return {static_cast<char32_t>(c), length, true};
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Sequence next = next_utf8(s, i);
    if (!next.valid) return false;
    i += next.length;
  }
  return true;
}

void append_utf8(std::string& out, char32_t scalar) {
  char bytes[U8_MAX_LENGTH];
  std::int32_t length = 0;
  // Does no checking, so `scalar` must be a valid scalar value; U+20AC becomes the three bytes E2
  // 82 AC.
  U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(scalar));
  out.append(bytes, static_cast<std::size_t>(length));
}

std::string_view trim_white_space(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto n = static_cast<std::int32_t>(text.size());

  std::int32_t begin = 0;
  while (begin < n) {
    std::int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, n, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }

  std::int32_t end = n;
  // Stopping at `begin` makes a text of white space alone come out as an empty view.
  while (end > begin) {
    std::int32_t previous = end;
    UChar32 c;
    U8_PREV(s, begin, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string escape_markup(std::string_view text, bool quotes) {
  std::string out;
  out.reserve(text.size());
  // Reads the input once and never rescans the output, so `&lt;` becomes `&amp;lt;`.
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += quotes ? "&quot;" : "\"";
      break;
    case '\'':
      out += quotes ? "&#39;" : "'";
      break;
    default:
      out += c;
    }
  }
  return out;
}

} // namespace corvane::text
