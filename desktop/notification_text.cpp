#include "desktop/notification_text.hpp"

#include "base/text.hpp"

#include <algorithm>

#include <unicode/uchar.h>

namespace corvane::desktop {
namespace {

// One scalar value from `text` at `at`, advancing `at`; U+FFFD for each maximal
// ill-formed subpart, as the WHATWG UTF-8 decoder reads it.
char32_t next_scalar(std::string_view text, std::size_t& at) {
  const text::Utf8Sequence next = text::next_utf8(text, at);
  at += next.length;
  return next.scalar;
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
    text::append_utf8(cleaned, *it);
  return cleaned;
}

std::string cut_text(std::string_view text, std::size_t limit) {
  std::string cut;
  for (std::size_t at = 0, kept = 0; at < text.size() && kept < limit; ++kept)
    text::append_utf8(cut, next_scalar(text, at));
  return cut;
}

} // namespace corvane::desktop
