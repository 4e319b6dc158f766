/*
 * Creates and drives one top-level native window and the child content area inside it. Creation
 * registers both window classes, then opens, measures and shows the window, passing the object's
 * address along so that the system's messages come back to handle. There, size, move, focus and
 * close messages become events for the registered handlers, while the public methods call the
 * system directly and leave such events to the messages that follow. hwnd_ is the shared sign of
 * life: it is cleared when the window goes, and the methods that need a window then fail through
 * check.
 */
#include "shell/windows/window.hpp"

#include <shellscalingapi.h>

#include "shell/windows/geometry.hpp"
#include "shell/windows/icons.hpp"
#include "shell/windows/utf16.hpp"
#include "shell/windows/window_class.hpp"

namespace corvane::shell::windows {
namespace {

// The frame that WS_CAPTION and WS_THICKFRAME give, with its buttons.
constexpr LONG_PTR kFrame = WS_OVERLAPPEDWINDOW;

// Call this straight after the call that failed: the thread keeps one last-error code, and a later
// system call may overwrite it.
Error window_error(const std::string& what) {
  return fail(what + ": Windows error " + std::to_string(GetLastError()));
}

// A metric of 0 or less falls back to 32 pixels. A failed load gives null, which as a class icon
// means the system's default one.
HICON load_application_icon(int metric) {
  const int size = GetSystemMetrics(metric) > 0 ? GetSystemMetrics(metric) : 32;
  // Shared: the class keeps it for the life of the process.
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource),
                                       IMAGE_ICON, size, size, LR_SHARED));
}

// The content area: nothing of its own to draw until the web view fills it.
bool register_content_class() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kContentClass;
  // Every window created comes through here, so finding the class already registered counts as
  // success.
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The point (0, 0) of the virtual screen lies on the primary monitor. Windows reports the same DPI
// for both axes, so one of them is enough.
unsigned primary_monitor_dpi() {
  UINT x = kBaseDpi, y = kBaseDpi;
  if (FAILED(GetDpiForMonitor(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), MDT_EFFECTIVE_DPI,
                              &x, &y)))
    return kBaseDpi;
  return x;
}

} // namespace

Result<std::shared_ptr<Win32Window>> Win32Window::create(const WindowOptions& options) {
  if (!register_class<Win32Window>(kWindowClass, load_application_icon(SM_CXICON),
                                   load_application_icon(SM_CXSMICON)) ||
      !register_content_class())
    return window_error("cannot register the window classes");
  // The constructor is private, which rules out make_shared. The window has its owner before open
  // runs, so when open fails the destructor cleans up whatever was already created.
  std::shared_ptr<Win32Window> window(new Win32Window(options));
  if (auto opened = window->open(); !opened) return opened.error();
  return window;
}

Result<void> Win32Window::open() {
  LONG_PTR style = kFrame | WS_CLIPCHILDREN;
  // Fixing the size takes both bits: one gives the draggable border, the other the maximise
  // button.
  if (!options_.resizable) style &= ~LONG_PTR(WS_THICKFRAME | WS_MAXIMIZEBOX);
  // Sized for the primary monitor's DPI first; where the system puts it decides below.
  const unsigned first_dpi = primary_monitor_dpi();
  const auto style_bits = static_cast<DWORD>(style);
  RECT first{0, 0, physical_pixels(options_.inner_size.width, first_dpi),
             physical_pixels(options_.inner_size.height, first_dpi)};
  AdjustWindowRectExForDpi(&first, style_bits, FALSE, 0, first_dpi);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  // Registered before the window exists, so that handle already knows the number when the
  // taskbar's message arrives.
  taskbar_button_created_ = RegisterWindowMessageW(L"TaskbarButtonCreated");
  // Messages sent during this call reach handle while hwnd_ is still null, which is why dpi and
  // the WM_SIZE case test their handles. Without WS_VISIBLE the window stays unseen until it has
  // been placed.
  hwnd_ = CreateWindowExW(0, kWindowClass, wide(options_.title).c_str(), style_bits, CW_USEDEFAULT,
                          CW_USEDEFAULT, first.right - first.left, first.bottom - first.top,
                          nullptr, nullptr, instance, this);
  if (!hwnd_) return window_error("cannot create the window");
  RECT client{};
  GetClientRect(hwnd_, &client);
  content_ =
      CreateWindowExW(0, kContentClass, wide(options_.url.href()).c_str(), WS_CHILD | WS_VISIBLE, 0,
                      0, client.right, client.bottom, hwnd_, nullptr, instance, nullptr);
  if (!content_) return window_error("cannot create the window's content area");

  // The first window fits its monitor's work area, frame included.
  RECT placed{};
  GetWindowRect(hwnd_, &placed);
  // dpi() now answers for the monitor the system chose, which may differ from first_dpi, so the
  // outer size is worked out again from the logical size.
  const SIZE outer = outer_size(physical_size(options_.inner_size, dpi()), dpi());
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const auto fitted =
        fit_into({{placed.left, placed.top},
                  {static_cast<std::uint32_t>(outer.cx), static_cast<std::uint32_t>(outer.cy)}},
                 rect_of(monitor.rcWork));
    SetWindowPos(hwnd_, nullptr, fitted.position.x, fitted.position.y,
                 static_cast<int>(fitted.size.width), static_cast<int>(fitted.size.height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Shown only after the final placement, so the first size is not seen to change.
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd_);
  return success();
}

// The handlers go first because DestroyWindow sends WM_DESTROY back into handle, and nobody should
// hear an event from an object that is being torn down. Destroying the window also destroys its
// child content area. If the system destroyed the window earlier, hwnd_ is already null and
// nothing is left to do.
Win32Window::~Win32Window() {
  handlers_.clear();
  view_.reset(); // before the window it draws in
  if (hwnd_) DestroyWindow(hwnd_);
}

// GetDpiForWindow gives 0 for an invalid handle; the base DPI stands in then, and also before the
// window exists.
unsigned Win32Window::dpi() const {
  const UINT dpi = hwnd_ ? GetDpiForWindow(hwnd_) : 0;
  return dpi ? dpi : kBaseDpi;
}

// The adjustment grows the rectangle outwards from the content, so left and top usually turn
// negative and the size has to be a difference. With 8 pixels of border on each side, a width of
// 800 becomes -8 to 808, hence 816. The styles are read from the live window, so an undecorated
// one gets no caption added.
SIZE Win32Window::outer_size(PhysicalSize inner, unsigned at_dpi) const {
  RECT r{0, 0, static_cast<LONG>(inner.width), static_cast<LONG>(inner.height)};
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
  AdjustWindowRectExForDpi(&r, style, FALSE, ex_style, at_dpi);
  return {r.right - r.left, r.bottom - r.top};
}

// All handlers receive the same event object, so what one of them sets on it, such as preventing a
// close, is there for the caller to read afterwards.
void Win32Window::fire(WindowEvent& event) {
  const auto handlers = handlers_; // a handler may add another
  for (const auto& handler : handlers)
    handler(event);
}

Result<void> Win32Window::check() const {
  if (!hwnd_) return fail("the window has been destroyed");
  return success();
}

// Cases that return 0 finish the message here; those that break out of the switch get the system's
// default handling as well.
LRESULT Win32Window::handle(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  // A handler may drop the last reference to this window (a destroyed event does).
  const auto keep = weak_from_this().lock();
  switch (message) {
  case WM_GETMINMAXINFO: {
    auto* info = reinterpret_cast<MINMAXINFO*>(l);
    // The minimum is kept for the content in logical pixels, but the system limits the outer size
    // in physical ones, so it is converted each time at the current DPI.
    const SIZE min = outer_size(physical_size(options_.min_inner_size, dpi()), dpi());
    info->ptMinTrackSize = {min.cx, min.cy};
    return 0;
  }
  case WM_DPICHANGED: { // the system's suggestion keeps the window under the pointer
    const auto* suggested = reinterpret_cast<const RECT*>(l);
    // Resizing here brings a WM_SIZE in turn, which refits the content area and the view.
    SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
  }
  case WM_SIZE: {
    // The child and the view are fitted before the event fires, so handlers find the content
    // already at its new size. Either may still be missing early in the window's life.
    if (content_) MoveWindow(content_, 0, 0, LOWORD(l), HIWORD(l), TRUE);
    if (view_) view_->fit({0, 0, LOWORD(l), HIWORD(l)});
    auto event = WindowEvent::resized({LOWORD(l), HIWORD(l)});
    fire(event);
    return 0;
  }
  case WM_MOVE: {
    // Maximising moves a window once; the moves after it (the frame settling, a window
    // manager's adjustments under Wine) would leave the position from before the
    // maximise nowhere.
    const bool zoomed = IsZoomed(hwnd);
    // On maximising, the flag is still false, so the first move sets it and is reported; further
    // moves while zoomed stop here. The first move after restoring finds zoomed false, clears the
    // flag and is reported again.
    if (zoomed && moved_while_maximized_) return 0;
    moved_while_maximized_ = zoomed;
    RECT r{};
    // The message itself carries the content's corner; events report the frame's, as
    // outer_position does.
    GetWindowRect(hwnd, &r);
    auto event = WindowEvent::moved({r.left, r.top});
    fire(event);
    return 0;
  }
  case WM_ACTIVATE: {
    // Sent for gaining and losing activation alike. The default handling that follows gives the
    // window the keyboard focus.
    WindowEvent event(WindowEvent::Kind::focus_changed);
    fire(event);
    break;
  }
  case WM_CLOSE: {
    WindowEvent event(WindowEvent::Kind::close_requested);
    fire(event);
    // DestroyWindow runs the WM_DESTROY and WM_NCDESTROY cases before it returns, nested inside
    // this one.
    if (!event.close_prevented()) DestroyWindow(hwnd);
    return 0;
  }
  case WM_DESTROY: {
    WindowEvent event(WindowEvent::Kind::destroyed);
    fire(event);
    return 0;
  }
  case WM_NCDESTROY:
    // The last message a window gets. From here check refuses further calls, and the destructor
    // will not destroy the window again.
    hwnd_ = nullptr;
    content_ = nullptr;
    break;
  default:
    // The number is only known at run time, so it cannot be a case label. If registration failed
    // it is 0, which is also WM_NULL, hence the second test.
    if (message == taskbar_button_created_ && taskbar_button_created_ != 0) {
      taskbar_.reset();
      if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_ITaskbarList3, taskbar_.put_void())) &&
          FAILED(taskbar_->HrInit()))
        taskbar_.reset();
      apply_overlay();
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, w, l);
}

// The content area's text keeps the address asked for, which tests read.
Result<void> Win32Window::navigate(const url::Url& url) {
  if (auto ok = check(); !ok) return ok;
  if (!SetWindowTextW(content_, wide(url.href()).c_str())) return window_error("cannot navigate");
  if (view_) return view_->navigate(url);
  return success();
}

Result<void> Win32Window::show() {
  if (auto ok = check(); !ok) return ok;
  ShowWindow(hwnd_, SW_SHOW); // returns the previous visibility, not an outcome
  if (view_) view_->set_visible(true);
  return success();
}

Result<void> Win32Window::hide() {
  if (auto ok = check(); !ok) return ok;
  ShowWindow(hwnd_, SW_HIDE);
  if (view_) view_->set_visible(false); // a hidden window's page goes idle
  return success();
}

Result<void> Win32Window::minimize() {
  if (auto ok = check(); !ok) return ok;
  ShowWindow(hwnd_, SW_MINIMIZE);
  return success();
}

Result<void> Win32Window::unminimize() {
  if (auto ok = check(); !ok) return ok;
  // SW_RESTORE would also undo a maximised state, so it is sent only to a minimised window.
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  return success();
}

Result<void> Win32Window::set_focus() {
  if (auto ok = check(); !ok) return ok;
  if (!SetForegroundWindow(hwnd_)) return fail("the system kept another window in front");
  return success();
}

// Windows has no such token: a second launch allows the first instance to take the
// foreground before it hands over.
Result<void> Win32Window::set_activation_token(std::string_view) {
  return success();
}

Result<void> Win32Window::set_title(std::string_view title) {
  if (auto ok = check(); !ok) return ok;
  if (!SetWindowTextW(hwnd_, wide(title).c_str())) return window_error("cannot set the title");
  return success();
}

Result<void> Win32Window::toggle_maximize() {
  if (auto ok = check(); !ok) return ok;
  ShowWindow(hwnd_, IsZoomed(hwnd_) ? SW_RESTORE : SW_MAXIMIZE);
  return success();
}

Result<void> Win32Window::set_icons(std::vector<RgbaImage> images) {
  if (auto ok = check(); !ok) return ok;
  std::vector<UniqueIcon> made;
  for (const auto& [kind, metric] : {std::pair{ICON_BIG, SM_CXICON}, {ICON_SMALL, SM_CXSMICON}}) {
    const RgbaImage* image = nearest_image(images, GetSystemMetrics(metric));
    if (!image) return fail("no icon image");
    auto icon = make_icon(*image);
    if (!icon) return icon.error();
    // WM_SETICON does not pass ownership to the window, so the handles must outlive their use and
    // are kept in icons_.
    SendMessageW(hwnd_, WM_SETICON, kind, reinterpret_cast<LPARAM>(icon->get()));
    made.push_back(std::move(icon.value()));
  }
  icons_ = std::move(made); // the ones replaced are no longer in use
  return success();
}

Result<void> Win32Window::set_overlay_icon(const RgbaImage* icon) {
  if (auto ok = check(); !ok) return ok;
  // Two levels of optional: an empty outer one means nothing is pending, an empty inner one means
  // a request to remove the overlay. Both branches yield an optional image, so a null icon still
  // sets the outer level.
  overlay_wanted_ = icon ? std::optional<RgbaImage>(*icon) : std::nullopt;
  apply_overlay();
  return success();
}

// The taskbar takes an overlay only once it has made the window's button.
void Win32Window::apply_overlay() {
  // Runs on each request and again when the taskbar button appears, whichever comes last doing the
  // work. The request is cleared once it has been passed on; if the icon cannot be made it stays
  // pending.
  if (!taskbar_ || !overlay_wanted_) return;
  UniqueIcon icon;
  if (*overlay_wanted_) {
    auto made = make_icon(**overlay_wanted_);
    if (!made) return;
    icon = std::move(made.value());
  }
  // A null handle removes the overlay. The previous icon is released only after the taskbar has
  // been given the new one.
  taskbar_->SetOverlayIcon(hwnd_, icon.get(), nullptr);
  overlay_ = std::move(icon);
  overlay_wanted_.reset();
}

Result<std::string> Win32Window::title() const {
  if (auto ok = check(); !ok) return ok.error();
  // One extra character leaves room for the terminator, which the second call does not count:
  // "Mail" needs a buffer of 5 and is cut back to 4. The first length may also be an overestimate,
  // so the returned count decides.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd_)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd_, text.data(), int(text.size()))));
  return utf8(text);
}

Result<bool> Win32Window::is_focused() const {
  if (auto ok = check(); !ok) return ok.error();
  return GetForegroundWindow() == hwnd_;
}

Result<bool> Win32Window::is_visible() const {
  if (auto ok = check(); !ok) return ok.error();
  return IsWindowVisible(hwnd_) != FALSE;
}

Result<bool> Win32Window::is_minimized() const {
  if (auto ok = check(); !ok) return ok.error();
  return IsIconic(hwnd_) != FALSE;
}

Result<bool> Win32Window::is_maximized() const {
  if (auto ok = check(); !ok) return ok.error();
  return IsZoomed(hwnd_) != FALSE;
}

Result<double> Win32Window::scale_factor() const {
  if (auto ok = check(); !ok) return ok.error();
  // Without the namespace the name would find this method instead of the free function.
  return windows::scale_factor(dpi());
}

Result<PhysicalSize> Win32Window::inner_size() const {
  if (auto ok = check(); !ok) return ok.error();
  RECT r{};
  if (!GetClientRect(hwnd_, &r)) return window_error("cannot read the window's size");
  return rect_of(r).size;
}

// A hidden window keeps its rectangle and its maximised state, so it answers with the
// values it had while shown.
Result<PhysicalPosition> Win32Window::outer_position() const {
  if (auto ok = check(); !ok) return ok.error();
  RECT r{};
  if (!GetWindowRect(hwnd_, &r)) return window_error("cannot read the window's position");
  return PhysicalPosition{r.left, r.top};
}

Result<PhysicalSize> Win32Window::min_inner_size() const {
  if (auto ok = check(); !ok) return ok.error();
  return physical_size(options_.min_inner_size, dpi());
}

Result<bool> Win32Window::is_fullscreen() const {
  if (auto ok = check(); !ok) return ok.error();
  // The saved state doubles as the full-screen flag, so the two cannot disagree.
  return before_fullscreen_.has_value();
}

Result<bool> Win32Window::is_decorated() const {
  if (auto ok = check(); !ok) return ok.error();
  // WS_CAPTION is made of two bits, one of them the plain border, so the whole mask is compared.
  // In full screen the frame is off and this answers false.
  return (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
}

Result<void> Win32Window::set_outer_position(PhysicalPosition position) {
  if (auto ok = check(); !ok) return ok;
  if (!SetWindowPos(hwnd_, nullptr, position.x, position.y, 0, 0,
                    SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
    return window_error("cannot move the window");
  return success();
}

Result<void> Win32Window::set_inner_size(PhysicalSize size) {
  if (auto ok = check(); !ok) return ok;
  const SIZE outer = outer_size(size, dpi());
  if (!SetWindowPos(hwnd_, nullptr, 0, 0, outer.cx, outer.cy,
                    SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
    return window_error("cannot resize the window");
  return success();
}

Result<void> Win32Window::maximize() {
  if (auto ok = check(); !ok) return ok;
  ShowWindow(hwnd_, SW_MAXIMIZE);
  return success();
}

Result<void> Win32Window::set_fullscreen(bool fullscreen) {
  if (auto ok = check(); !ok) return ok;
  // Asking for the current state changes nothing; entering twice would otherwise save the
  // frameless style as the one to return to.
  if (fullscreen == before_fullscreen_.has_value()) return success();
  if (fullscreen) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetWindowPlacement(hwnd_, &placement) ||
        !GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor))
      return window_error("cannot read the window's monitor");
    const LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
    // Saved before the style and size change, so handlers called from within SetWindowPos already
    // see the window as full screen. The placement holds both the normal rectangle and the show
    // state, so a maximised window comes back maximised.
    before_fullscreen_.emplace(style, placement);
    SetWindowLongPtrW(hwnd_, GWL_STYLE, style & ~kFrame);
    const RECT& r = monitor.rcMonitor;
    SetWindowPos(hwnd_, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    return success();
  }
  SetWindowLongPtrW(hwnd_, GWL_STYLE, before_fullscreen_->first);
  SetWindowPlacement(hwnd_, &before_fullscreen_->second);
  // Moves and resizes nothing: a style change takes effect on the frame only when SWP_FRAMECHANGED
  // makes the system recalculate it.
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
  before_fullscreen_.reset();
  return success();
}

Result<void> Win32Window::set_decorated(bool decorated) {
  if (auto ok = check(); !ok) return ok;
  const LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  if (((style & WS_CAPTION) == WS_CAPTION) == decorated) return success();
  SetWindowLongPtrW(hwnd_, GWL_STYLE, decorated ? style | kFrame : style & ~kFrame);
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return success();
}

} // namespace corvane::shell::windows
