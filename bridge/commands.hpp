// The client's own page commands and the strict decoding of their arguments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace corvane::bridge {

inline constexpr std::string_view kSetUnreadCount = "set_unread_count";
inline constexpr std::string_view kNotifyDesktop = "notify_desktop";

bool is_own_command(std::string_view command);

struct NotifyArgs {
  std::string title;
  std::string body;
};

// The decoders read a JSON object and ignore keys they do not know. A key they
// read must appear once: a page that sends it twice gets an error rather than
// whichever copy a JSON reader happens to keep. A lone surrogate escape in a
// string reads as U+FFFD; a text nested deeper than kMaxJsonDepth is refused.

// {"count": n} with n written as a whole number from 0 to 4294967295: no sign,
// no fraction, no exponent, not a string.
Result<std::uint32_t> decode_count(std::string_view json_args);

// {"title": text, "body": text}; empty strings are valid.
Result<NotifyArgs> decode_notify(std::string_view json_args);

// The standard Notification's {"title": text, "body": text}, where "body" may be
// left out and reads as "".
inline constexpr std::string_view kShowNotification = "notification:show";
Result<NotifyArgs> decode_show(std::string_view json_args);

// {"url": text}, the target of a scoped operation such as "opener:open_url".
Result<std::string> decode_url(std::string_view command, std::string_view json_args);

} // namespace corvane::bridge
