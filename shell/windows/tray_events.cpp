/*
 * Maps one notification-area message to the pointer event and the menu request it stands for,
 * keeping no state between calls.
 */
#include "shell/windows/tray_events.hpp"

#include <shellapi.h>

namespace corvane::shell::windows {

TrayAction tray_action(UINT message, int x, int y, bool menu_on_left_click) {
  const PhysicalPosition at{x, y};
  const auto event = [&](TrayEvent::Kind kind, PointerButton button) {
    return TrayEvent{kind, button, at};
  };
  switch (message) {
  case WM_LBUTTONDOWN:
    return {event(TrayEvent::Kind::press, PointerButton::left)};
  case WM_RBUTTONDOWN:
    return {event(TrayEvent::Kind::press, PointerButton::right)};
  case WM_MBUTTONDOWN:
    return {event(TrayEvent::Kind::press, PointerButton::middle)};
  case NIN_SELECT:
  case NIN_KEYSELECT:
    // A left selection is reported as a release in either case; the flag decides only whether the
    // menu opens as well.
    return {event(TrayEvent::Kind::release, PointerButton::left), menu_on_left_click};
  case WM_CONTEXTMENU:
    return {event(TrayEvent::Kind::release, PointerButton::right), true};
  case WM_MBUTTONUP:
    // The middle button has no second notice as the other two have, so its release is taken from
    // the button message itself.
    return {event(TrayEvent::Kind::release, PointerButton::middle)};
  case WM_LBUTTONDBLCLK:
    return {event(TrayEvent::Kind::double_click, PointerButton::left)};
  case WM_RBUTTONDBLCLK:
    return {event(TrayEvent::Kind::double_click, PointerButton::right)};
  // WM_LBUTTONUP and WM_RBUTTONUP end here, with no event and no menu.
  default: // the pairs' first releases, moves, balloon and pop-up notices
    return {};
  }
}

} // namespace corvane::shell::windows
