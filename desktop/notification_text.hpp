// The decisions `notify_desktop` makes before anything reaches the notification
// facility: whether to show at all, and what text to show.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace corvane::desktop {

// Lengths in Unicode scalar values.
inline constexpr std::size_t kTitleLimit = 120;
inline constexpr std::size_t kBodyLimit = 500;
// The standard Notification's texts are not cleaned, only bounded.
inline constexpr std::size_t kShowTitleLimit = 1024;
inline constexpr std::size_t kShowBodyLimit = 65536;

// The user already looks at the window only when it answers both queries with
// true. A failed focus query counts as not focused; a failed visibility query
// cannot prove the window is seen, so the notification goes out.
bool drop_notification(const Result<bool>& focused, const Result<bool>& visible);

// Removes C0 controls, DEL and C1 controls, trims Unicode White_Space from both
// ends, then keeps the first `limit` scalar values. Nothing is left -> nullopt.
// Ill-formed UTF-8 becomes U+FFFD, one per maximal ill-formed subpart, so that
// what reaches the desktop is always valid UTF-8.
std::optional<std::string> clean_text(std::string_view text, std::size_t limit);

// The first `limit` scalar values of `text`, cut as clean_text cuts, with nothing
// removed or trimmed; ill-formed UTF-8 becomes U+FFFD in the same way.
std::string cut_text(std::string_view text, std::size_t limit);

} // namespace corvane::desktop
