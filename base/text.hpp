// Small text helpers that every folder needs: ASCII case, hex digits and UTF-8
// (decoded as the WHATWG Encoding standard's UTF-8 decoder does, with one U+FFFD per
// maximal ill-formed subpart).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::text {

constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// `lower` must be lower case already.
constexpr bool ascii_starts_with_lower(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i)
    if (ascii_lower(text[i]) != lower[i]) return false;
  return true;
}

constexpr bool ascii_equals_lower(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && ascii_starts_with_lower(text, lower);
}

inline constexpr std::array<signed char, 256> kHexValues = [] {
  std::array<signed char, 256> t{};
  t.fill(-1);
  for (int c = 0; c < 10; ++c)
    t['0' + c] = static_cast<signed char>(c);
  for (int c = 0; c < 6; ++c)
    t['a' + c] = t['A' + c] = static_cast<signed char>(10 + c);
  return t;
}();

// The value of a hex digit, or -1.
constexpr int hex_value(char c) {
  return kHexValues[static_cast<unsigned char>(c)];
}

struct Utf8Sequence {
  char32_t scalar; // U+FFFD for an ill-formed sequence
  std::size_t length;
  bool valid;
};

// The sequence that starts at s[i], i < s.size(): a scalar value and its length, or
// the maximal ill-formed subpart (at least one byte).
Utf8Sequence next_utf8(std::string_view s, std::size_t i);

bool is_valid_utf8(std::string_view s);

void append_utf8(std::string& out, char32_t scalar);

// `&`, `<` and `>` as character references, and with `quotes` `"` and `'` too, so that
// text is read as text in markup (HTML, or a notification body that allows markup).
std::string escape_markup(std::string_view text, bool quotes = false);

// `text` without leading and trailing code points of the Unicode White_Space property,
// for texts that come from outside (deep links, the release key). Ill-formed UTF-8 is
// not white space, so it stays and stops the trim.
std::string_view trim_white_space(std::string_view text);

} // namespace corvane::text
