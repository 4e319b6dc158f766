// Feeds arbitrary bytes to the cleaning of notification text. The first byte picks a
// small limit so that short inputs reach the cut; the rest is the text, cleaned with
// that limit and with the title and body limits.
#include "desktop/notification_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

using corvane::desktop::clean_text;

// The scalar values of `text`, or abort when it is not well-formed UTF-8.
std::vector<UChar32> scalars_of(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto size = static_cast<std::int32_t>(text.size());
  std::vector<UChar32> out;
  for (std::int32_t at = 0; at < size;) {
    UChar32 c;
    U8_NEXT(bytes, at, size, c);
    if (c < 0) std::abort();
    out.push_back(c);
  }
  return out;
}

void check(std::string_view text, std::size_t limit) {
  const auto cleaned = clean_text(text, limit);
  if (!cleaned) return;
  const std::vector<UChar32> kept = scalars_of(*cleaned);
  if (kept.empty() || kept.size() > limit) std::abort();
  for (UChar32 c : kept) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) std::abort();
  }
  if (u_isUWhiteSpace(kept.front())) std::abort();
  // Only a cut may leave white space at the end.
  if (kept.size() < limit && u_isUWhiteSpace(kept.back())) std::abort();
  // What was not cut is already clean.
  if (kept.size() < limit && clean_text(*cleaned, limit) != cleaned) std::abort();
  // A larger limit never keeps less.
  const auto longer = clean_text(text, limit + 1);
  if (!longer || longer->compare(0, cleaned->size(), *cleaned) != 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t small_limit = 1 + data[0] % 16;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  check(text, small_limit);
  check(text, corvane::desktop::kTitleLimit);
  check(text, corvane::desktop::kBodyLimit);
  return 0;
}
