#include "shell/windows/tray.hpp"

#include <windowsx.h>

#include "shell/windows/icons.hpp"
#include "shell/windows/tray_events.hpp"
#include "shell/windows/utf16.hpp"
#include "shell/windows/window_class.hpp"

namespace corvane::shell::windows {
namespace {

constexpr UINT kCallback = WM_APP + 1;
constexpr UINT kIconId = 1;

// Fills a fixed field of NOTIFYICONDATAW, cut to fit.
template <std::size_t N> void copy_into(wchar_t (&field)[N], std::wstring_view text) {
  const std::wstring fitted = fit_utf16(text, N - 1);
  fitted.copy(field, fitted.size());
  field[fitted.size()] = L'\0';
}

} // namespace

Result<std::shared_ptr<Win32Tray>> Win32Tray::create(const TrayOptions& options) {
  if (!register_class<Win32Tray>(kTrayWindowClass)) return fail("cannot register the tray's class");
  std::shared_ptr<Win32Tray> tray(new Win32Tray(options));
  auto icon = make_icon(options.icon);
  if (!icon) return icon.error();
  tray->icon_ = std::move(icon.value());
  tray->tooltip_ = wide(options.tooltip);
  tray->menu_ = UniqueMenu(CreatePopupMenu());
  if (!tray->menu_) return fail("cannot create the tray menu");
  UINT command = 0;
  for (const auto& entry : options.menu) {
    ++command; // the entry's position, from 1: 0 is what TrackPopupMenuEx returns for none
    const bool added =
        entry.kind == MenuEntry::Kind::separator
            ? AppendMenuW(tray->menu_.get(), MF_SEPARATOR, 0, nullptr)
            : AppendMenuW(tray->menu_.get(), MF_STRING, command, wide(entry.label).c_str());
    if (!added) return fail("cannot add an entry to the tray menu");
  }
  // A hidden top-level window, not a message-only one: only top-level windows hear the
  // "TaskbarCreated" broadcast.
  HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, kTrayWindowClass, L"", WS_POPUP, 0, 0, 0, 0,
                              nullptr, nullptr, GetModuleHandleW(nullptr), tray.get());
  if (!hwnd) return fail("cannot create the tray's window");
  tray->hwnd_ = UniqueWindow(hwnd);
  tray->taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  // Without a notification area yet (Explorer still starting at logon) the icon is not
  // shown, which the client knows from is_shown(); "TaskbarCreated" adds it once there is.
  tray->add();
  return tray;
}

Win32Tray::~Win32Tray() {
  auto d = data(0);
  Shell_NotifyIconW(NIM_DELETE, &d);
  hwnd_.reset();
}

NOTIFYICONDATAW Win32Tray::data(UINT flags) const {
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof d;
  d.hWnd = hwnd_.get();
  d.uID = kIconId;
  d.uFlags = flags;
  return d;
}

void Win32Tray::add() {
  // NIF_SHOWTIP: version 4 shows the standard tooltip only when asked.
  auto d = data(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
  d.uCallbackMessage = kCallback;
  d.hIcon = icon_.get();
  copy_into(d.szTip, tooltip_);
  // An icon the notification area still has (a "TaskbarCreated" that no restart
  // preceded) refuses NIM_ADD and takes the same data as a change.
  shown_ = Shell_NotifyIconW(NIM_ADD, &d) || Shell_NotifyIconW(NIM_MODIFY, &d);
  if (!shown_) return;
  d.uVersion = NOTIFYICON_VERSION_4;
  Shell_NotifyIconW(NIM_SETVERSION, &d);
}

Result<void> Win32Tray::set_tooltip(std::string_view tooltip) {
  tooltip_ = wide(tooltip);
  auto d = data(NIF_TIP | NIF_SHOWTIP);
  copy_into(d.szTip, tooltip_);
  if (!Shell_NotifyIconW(NIM_MODIFY, &d)) return fail("the notification area refused the tooltip");
  return success();
}

Result<void> Win32Tray::show_balloon(std::string_view title, std::string_view body) {
  auto d = data(NIF_INFO);
  copy_into(d.szInfoTitle, wide(title));
  copy_into(d.szInfo, wide(body));
  d.dwInfoFlags = NIIF_INFO;
  if (!Shell_NotifyIconW(NIM_MODIFY, &d)) return fail("the notification area refused the balloon");
  return success();
}

void Win32Tray::open_menu(int x, int y) {
  // The menu closes when the user clicks elsewhere only if our window is in front, and
  // the message after it lets a second click open it again at once.
  SetForegroundWindow(hwnd_.get());
  const UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON |
                     (GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
  const UINT chosen =
      static_cast<UINT>(TrackPopupMenuEx(menu_.get(), flags, x, y, hwnd_.get(), nullptr));
  PostMessageW(hwnd_.get(), WM_NULL, 0, 0);
  if (chosen == 0 || chosen > options_.menu.size()) return;
  if (options_.on_menu) options_.on_menu(options_.menu[chosen - 1].id);
}

LRESULT Win32Tray::handle(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == kCallback) {
    const auto action =
        tray_action(LOWORD(l), GET_X_LPARAM(w), GET_Y_LPARAM(w), options_.show_menu_on_left_click);
    if (action.event && options_.on_event) options_.on_event(*action.event);
    if (action.open_menu) open_menu(GET_X_LPARAM(w), GET_Y_LPARAM(w));
    return 0;
  }
  if (message == taskbar_created_ && taskbar_created_ != 0) {
    add(); // Explorer restarted: its notification area has forgotten the icon
    return 0;
  }
  return DefWindowProcW(hwnd, message, w, l);
}

} // namespace corvane::shell::windows
