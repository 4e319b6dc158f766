#include "desktop/notification_text.hpp"

#include <algorithm>
#include <cstdint>

#include <unicode/uchar.h>

namespace corvane::desktop {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One scalar value from `text` at `at`, advancing `at`. Follows the WHATWG
// Encoding standard's UTF-8 decoder (https://encoding.spec.whatwg.org/#utf-8-decoder):
// a byte that cannot continue the sequence ends it as U+FFFD and is read again.
char32_t next_scalar(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<std::uint8_t>(text[at++]);
  if (lead < 0x80) return lead;

  std::size_t needed = 0;
  std::uint8_t lower = 0x80;
  std::uint8_t upper = 0xBF;
  char32_t scalar = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    scalar = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) lower = 0xA0; // overlong
    if (lead == 0xED) upper = 0x9F; // surrogates
    scalar = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90; // overlong
    if (lead == 0xF4) upper = 0x8F; // above U+10FFFF
    scalar = lead & 0x07;
  } else {
    return kReplacement;
  }

  for (; needed > 0; --needed) {
    if (at == text.size()) return kReplacement;
    const auto next = static_cast<std::uint8_t>(text[at]);
    if (next < lower || next > upper) return kReplacement;
    lower = 0x80;
    upper = 0xBF;
    scalar = (scalar << 6) | (next & 0x3F);
    ++at;
  }
  return scalar;
}

void append_utf8(std::string& out, char32_t scalar) {
  if (scalar < 0x80) {
    out += static_cast<char>(scalar);
  } else if (scalar < 0x800) {
    out += static_cast<char>(0xC0 | (scalar >> 6));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else if (scalar < 0x10000) {
    out += static_cast<char>(0xE0 | (scalar >> 12));
    out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (scalar >> 18));
    out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  }
}

bool is_removed(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool is_white_space(char32_t c) {
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

} // namespace

bool drop_notification(const Result<bool>& focused, const Result<bool>& visible) {
  return focused.ok() && focused.value() && visible.ok() && visible.value();
}

std::optional<std::string> clean_text(std::string_view text, std::size_t limit) {
  std::u32string kept;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = next_scalar(text, at);
    if (!is_removed(c)) kept += c;
  }

  const auto first = std::find_if_not(kept.begin(), kept.end(), is_white_space);
  const auto last =
      std::find_if_not(kept.rbegin(), std::make_reverse_iterator(first), is_white_space).base();
  if (first == last) return std::nullopt;

  std::string cleaned;
  const auto end =
      first + static_cast<std::ptrdiff_t>(std::min(limit, static_cast<std::size_t>(last - first)));
  for (auto it = first; it != end; ++it)
    append_utf8(cleaned, *it);
  return cleaned;
}

std::string cut_text(std::string_view text, std::size_t limit) {
  std::string cut;
  for (std::size_t at = 0, kept = 0; at < text.size() && kept < limit; ++kept)
    append_utf8(cut, next_scalar(text, at));
  return cut;
}

} // namespace corvane::desktop
