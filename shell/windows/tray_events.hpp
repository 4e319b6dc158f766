// What a notification-area callback (NOTIFYICON_VERSION_4) means for the portable tray:
// a pointer event, the menu, both or neither. Free of system calls.
#pragma once

#include <windows.h>

#include <optional>

#include "shell/tray.hpp"

namespace corvane::shell::windows {

struct TrayAction {
  std::optional<TrayEvent> event;
  bool open_menu = false;
};

// `message` is the low word of the callback's lParam, `x` and `y` the pointer's screen
// position from its wParam. Version 4 reports a left click as WM_LBUTTONUP followed by
// NIN_SELECT and a right click as WM_RBUTTONUP followed by WM_CONTEXTMENU; the second of
// each pair, which the keyboard's selection and context keys also send, stands for the
// release, so that a click is never delivered twice.
TrayAction tray_action(UINT message, int x, int y, bool menu_on_left_click);

} // namespace corvane::shell::windows
