// The web view's decisions that the engine's events need beyond the portable policy's
// callbacks: which frame navigations reach the navigation callback, and what a page's
// permission request gets.
#pragma once

#include <windows.h>

#include <string_view>

#include "url/url.hpp"

namespace corvane::shell::windows {

enum class FrameNavigation { allow, refuse, ask_policy };

// An iframe's own document load is the page's business (http, https, data, blob,
// about). Any other scheme would leave the client (mail, telephone, unknown schemes)
// and is the navigation callback's to decide, the mail and telephone programs only
// after a user gesture: a frame of another site must not start them by itself.
FrameNavigation frame_navigation(const url::Url& url, bool user_gesture);

// A failed main-frame load of a service page shows the offline card in its place; a
// load stopped by the client or the user (cancelled, or superseded by the next one) and
// pages of other sites are the engine's to show.
bool shows_offline_card(bool cancelled, std::string_view uri, const url::Url& service);

enum class Shortcut { none, reload, quit };

// The client's keys, taken before the page sees them: F5 and Ctrl+R reload what is
// shown, Ctrl+Q quits; with any other modifier they are the page's.
Shortcut shortcut(unsigned virtual_key, bool ctrl, bool shift, bool alt);

enum class Permission { allow, deny, engine_default };

// Notifications: granted to the service's pages (its origin is that of `service`), whose
// Notification the client replaces, and denied to every other origin. Other kinds keep
// the engine's own prompt.
Permission notification_permission(bool is_notifications, std::string_view uri,
                                   const url::Url& service);

} // namespace corvane::shell::windows
