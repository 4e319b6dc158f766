// What the Windows e2e driver asks Windows itself, from a process of its own in the
// client's Wine session: the main window's state, the tooltips on show (the tray's
// tooltip and balloon), the title-bar commands, and the scheme's registration.
//
//   probe window            one line of key=value pairs, or status 1 without a window
//   probe menu              the open pop-up menu's rectangle on the screen
//   probe work-area         the primary monitor's work area: left top width height
//   probe windows           every window on show: class, rectangle, text
//   probe tooltips          the text of every tooltip on show, one a line
//   probe command maximize|restore|close     as the title bar's buttons send them
//   probe register-scheme <program>          corvane: links to <program>, for all users
//   probe record <file> <text>               appends the text as a line: a default program
//   probe taskbar-created                    tells every window that Explorer has restarted
//   probe take-pipe <app id>                 holds the hand-over pipe's name until killed
//   probe message-box [ok]                   the texts of the client's message box; OK
#include <windows.h>

#include <cstdio>
#include <string>

#include "shell/instance/instance.hpp"
#include "shell/windows/url_scheme.hpp"
#include "shell/windows/utf16.hpp"
#include "shell/windows/window.hpp"

namespace {

using corvane::shell::windows::utf8;

std::string text_of(HWND hwnd) {
  wchar_t text[2048] = {};
  // WM_GETTEXT, not GetWindowTextW: another process's controls answer only the message.
  SendMessageTimeoutW(hwnd, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      2000, nullptr);
  return utf8(text);
}

int window() {
  HWND hwnd = FindWindowW(corvane::shell::windows::kWindowClass, nullptr);
  if (!hwnd) return 1;
  RECT outer{}, client{};
  GetWindowRect(hwnd, &outer);
  GetClientRect(hwnd, &client);
  MINMAXINFO limits{};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  const int frame_w = (outer.right - outer.left) - client.right;
  const int frame_h = (outer.bottom - outer.top) - client.bottom;
  HWND content = FindWindowExW(hwnd, nullptr, corvane::shell::windows::kContentClass, nullptr);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(hwnd, &placement);
  std::printf("visible=%d iconic=%d zoomed=%d foreground=%d dpi=%u client=%ldx%ld "
              "outer=%ld,%ld,%ldx%ld min_client=%dx%d normal=%ld,%ld title=%s content=%s\n",
              IsWindowVisible(hwnd) ? 1 : 0, IsIconic(hwnd) ? 1 : 0, IsZoomed(hwnd) ? 1 : 0,
              GetForegroundWindow() == hwnd ? 1 : 0, GetDpiForWindow(hwnd), client.right,
              client.bottom, outer.left, outer.top, outer.right - outer.left,
              outer.bottom - outer.top, int(limits.ptMinTrackSize.x) - frame_w,
              int(limits.ptMinTrackSize.y) - frame_h, placement.rcNormalPosition.left,
              placement.rcNormalPosition.top, text_of(hwnd).c_str(),
              content ? text_of(content).c_str() : "");
  return 0;
}

int menu() {
  HWND hwnd = FindWindowW(L"#32768", nullptr);
  if (!hwnd || !IsWindowVisible(hwnd)) return 1;
  RECT r{};
  GetWindowRect(hwnd, &r);
  std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
  return 0;
}

BOOL CALLBACK print_tooltip(HWND hwnd, LPARAM) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  if (std::wstring(name) == L"tooltips_class32" && IsWindowVisible(hwnd))
    std::printf("%s\n", text_of(hwnd).c_str());
  return TRUE;
}

BOOL CALLBACK print_window(HWND hwnd, LPARAM) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  RECT r{};
  GetWindowRect(hwnd, &r);
  if (IsWindowVisible(hwnd))
    std::printf("%s %ld %ld %ld %ld %s\n", utf8(name).c_str(), r.left, r.top, r.right - r.left,
                r.bottom - r.top, text_of(hwnd).c_str());
  return TRUE;
}

int command(const std::wstring& what) {
  HWND hwnd = FindWindowW(corvane::shell::windows::kWindowClass, nullptr);
  if (!hwnd) return 1;
  const WPARAM which = what == L"maximize"  ? SC_MAXIMIZE
                       : what == L"restore" ? SC_RESTORE
                                            : SC_CLOSE;
  return PostMessageW(hwnd, WM_SYSCOMMAND, which, 0) ? 0 : 1;
}

// Someone else's pipe under the first instance's name: the client cannot listen.
int take_pipe(const std::wstring& app_id) {
  auto location = corvane::shell::instance::session_location(utf8(app_id));
  if (!location) return 1;
  HANDLE pipe = CreateNamedPipeW(corvane::shell::windows::wide(location->endpoint).c_str(),
                                 PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES, 4096,
                                 4096, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return 1;
  std::printf("taken\n");
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}

BOOL CALLBACK print_text(HWND hwnd, LPARAM) {
  if (const auto text = text_of(hwnd); !text.empty()) std::printf("%s\n", text.c_str());
  return TRUE;
}

int message_box(bool press_ok) {
  HWND box = FindWindowW(L"#32770", L"Corvane");
  if (!box) return 1;
  if (press_ok) return PostMessageW(box, WM_COMMAND, IDOK, 0) ? 0 : 1;
  EnumChildWindows(box, print_text, 0);
  return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring verb = argc > 1 ? argv[1] : L"";
  if (verb == L"window") return window();
  if (verb == L"menu") return menu();
  if (verb == L"work-area") {
    RECT r{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) return 1;
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
  }
  if (verb == L"windows") return EnumWindows(print_window, 0) ? 0 : 1;
  if (verb == L"tooltips") return EnumWindows(print_tooltip, 0) ? 0 : 1;
  if (verb == L"command" && argc == 3) return command(argv[2]);
  if (verb == L"register-scheme" && argc == 3) {
    auto registered = corvane::shell::windows::register_url_scheme(
        "corvane", "Corvane", argv[2], corvane::shell::windows::RegistryScope::local_machine);
    if (!registered) std::fprintf(stderr, "%s\n", registered.error().message.c_str());
    return registered ? 0 : 1;
  }
  if (verb == L"taskbar-created")
    return SendMessageTimeoutW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0,
                               SMTO_ABORTIFHUNG, 5000, nullptr)
               ? 0
               : 1;
  if (verb == L"take-pipe" && argc == 3) return take_pipe(argv[2]);
  if (verb == L"message-box") return message_box(argc == 3 && std::wstring(argv[2]) == L"ok");
  if (verb == L"record" && argc == 4) {
    FILE* file = _wfopen(argv[2], L"ab");
    if (!file) return 1;
    std::fprintf(file, "%s\n", utf8(argv[3]).c_str());
    return std::fclose(file) == 0 ? 0 : 1;
  }
  std::fprintf(stderr, "usage: probe window|menu|tooltips|command <name>|register-scheme "
                       "<exe>|record <file> <text>\n");
  return 2;
}
