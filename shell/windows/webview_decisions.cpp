/*
 * Stateless decisions for the engine's event handlers: plain values go in, an enum or a bool comes
 * out. An address that does not parse counts as foreign, so it gets neither the offline card nor
 * notifications.
 */
#include "shell/windows/webview_decisions.hpp"

#include <initializer_list>

namespace corvane::shell::windows {
namespace {

bool is_one_of(std::string_view scheme, std::initializer_list<std::string_view> schemes) {
  for (std::string_view one : schemes)
    if (scheme == one) return true;
  return false;
}

} // namespace

FrameNavigation frame_navigation(const url::Url& url, bool user_gesture) {
  // The parsed scheme: lower case, whatever the page wrote.
  const std::string_view scheme = url.scheme();
  if (is_one_of(scheme, {"http", "https", "data", "blob", "about"})) return FrameNavigation::allow;
  // With a gesture, mailto falls through to ask_policy; without one the policy is not asked.
  if (is_one_of(scheme, {"mailto", "tel"}) && !user_gesture) return FrameNavigation::refuse;
  return FrameNavigation::ask_policy;
}

bool shows_offline_card(bool cancelled, std::string_view uri, const url::Url& service) {
  if (cancelled) return false;
  auto url = url::Url::parse(uri);
  return url && url::is_same_origin(*url, service);
}

Shortcut shortcut(unsigned virtual_key, bool ctrl, bool shift, bool alt) {
  if (shift || alt) return Shortcut::none;
  if (virtual_key == VK_F5 && !ctrl) return Shortcut::reload;
  // A letter's virtual key code equals its capital, so 'R' matches whatever Caps Lock says.
  if (virtual_key == 'R' && ctrl) return Shortcut::reload;
  if (virtual_key == 'Q' && ctrl) return Shortcut::quit;
  return Shortcut::none;
}

Permission notification_permission(bool is_notifications, std::string_view uri,
                                   const url::Url& service) {
  if (!is_notifications) return Permission::engine_default;
  auto url = url::Url::parse(uri);
  return url && url::is_same_origin(*url, service) ? Permission::allow : Permission::deny;
}

} // namespace corvane::shell::windows
