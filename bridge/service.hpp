// What the client offers the service's pages: the addresses it opens at the
// production origin and the page commands. One place, used by every folder.
#pragma once

#include <string_view>

namespace corvane::service {

inline constexpr std::string_view kRootPath = "/";
inline constexpr std::string_view kInboxPath = "/inbox";
inline constexpr std::string_view kChatPath = "/chat";

inline constexpr std::string_view kSetUnreadCount = "set_unread_count";
inline constexpr std::string_view kNotifyDesktop = "notify_desktop";

} // namespace corvane::service
