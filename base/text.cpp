#include "base/text.hpp"

#include <cstdint>

#include <unicode/utf8.h>

namespace corvane::text {

Utf8Sequence next_utf8(std::string_view s, std::size_t i) {
  // ICU's macro skips exactly the maximal subpart of an ill-formed sequence, as the
  // WHATWG decoder does (https://encoding.spec.whatwg.org/#utf-8-decoder).
  auto at = static_cast<std::int32_t>(i);
  UChar32 c = 0;
  U8_NEXT(s.data(), at, static_cast<std::int32_t>(s.size()), c);
  const auto length = static_cast<std::size_t>(at) - i;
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
  U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(scalar));
  out.append(bytes, static_cast<std::size_t>(length));
}

} // namespace corvane::text
