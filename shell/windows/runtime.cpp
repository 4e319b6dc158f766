/*
 * Runs the loop thread's messages and brings work to that thread through a message-only window.
 * create() sets DPI awareness and COM before it makes the window; run() then dispatches messages
 * until the kExit of request_exit() has become WM_QUIT. post() queues a task under a mutex and
 * signals the window, whose handler drains the queue on the loop thread. Page calls pass the
 * caller check before the command handler, and notifications go to a toast on the pool or else to
 * a tray balloon.
 */
#include "shell/windows/runtime.hpp"

#include <objbase.h>
#include <shellscalingapi.h>

#include <cstdlib>

#include "shell/windows/default_handler.hpp"
#include "shell/windows/folders.hpp"
#include "shell/windows/geometry.hpp"
#include "shell/windows/tray.hpp"
#include "shell/windows/utf16.hpp"
#include "shell/windows/webview.hpp"
#include "shell/windows/window.hpp"
#include "shell/windows/window_class.hpp"

namespace corvane::shell::windows {
namespace {

constexpr wchar_t kLoopClass[] = L"Corvane.Loop";
constexpr UINT kRunPosted = WM_APP + 1;
constexpr UINT kExit = WM_APP + 2;

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // TRUE asks for the next monitor, so one that cannot be read is left out without cutting the
  // list short.
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;
  UINT dpi_x = kBaseDpi, dpi_y = kBaseDpi;
  // MDT_EFFECTIVE_DPI gives the same value for both axes, so the horizontal one is enough for the
  // scale; after a failure it is set back to the base value.
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) dpi_x = kBaseDpi;
  reinterpret_cast<std::vector<Monitor>*>(list)->push_back(
      {rect_of(info.rcMonitor), rect_of(info.rcWork), scale_factor(dpi_x)});
  return TRUE;
}

} // namespace

Result<std::unique_ptr<Win32Runtime>> Win32Runtime::create(const Options& options) {
  // What corvane.exe's manifest declares, for the programs that have none (tests).
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  std::unique_ptr<Win32Runtime> runtime(new Win32Runtime(options));
  // The taskbar's and the web view's COM objects live in the loop thread's apartment.
  runtime->com_ =
      SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  if (!register_class<Win32Runtime>(kLoopClass)) return fail("cannot register the loop's class");
  HWND hwnd = CreateWindowExW(0, kLoopClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), runtime.get());
  if (!hwnd)
    return fail("cannot create the loop's window: Windows error " + std::to_string(GetLastError()));
  runtime->loop_window_ = UniqueWindow(hwnd);
  // Without toasts (no shortcut yet, or no toast classes) notifications are balloons.
  if (auto toasts = Toasts::open(wide(options.app_id), wide(options.product_name)))
    runtime->toasts_.emplace(std::move(toasts.value()));
  return runtime;
}

Win32Runtime::~Win32Runtime() {
  // Reset by hand because members are destroyed only after this body, which would be after
  // CoUninitialize.
  loop_window_.reset();
  if (com_) CoUninitialize();
}

Result<std::shared_ptr<Window>>
Win32Runtime::create_window(const WindowOptions& options, const std::vector<PageScript>& scripts) {
  auto data_folder = web_view_data_folder(options_.app_id);
  if (!data_folder) return data_folder.error();
  auto window = Win32Window::create(options);
  if (!window) return window.error();
  WebViewHost host{
      .user_data_folder = std::move(data_folder.value()),
      .admit = [this](const url::Url& caller, std::string_view label) -> Result<void> {
        return check_ ? check_(caller, label) : success();
      },
      .run = [this](const CommandCall& call) -> CommandResult {
        if (!handler_) return fail("no page-command handler");
        return handler_(call);
      },
      .on_failure = options_.on_web_view_failure,
      // The view is the window's, so the window outlives every call.
      .on_page_loaded = [shown = window->get()] { shown->page_loaded(); },
      .offline_page = options_.offline_page,
  };
  auto view = create_web_view((*window)->content_area(), options, scripts, std::move(host));
  if (!view) return view.error();
  (*window)->set_view(std::move(view.value()));
  return std::shared_ptr<Window>(std::move(window.value()));
}

Result<std::shared_ptr<TrayIcon>> Win32Runtime::create_tray(const TrayOptions& options) {
  auto tray = Win32Tray::create(options);
  if (!tray) return tray.error();
  // Kept as a weak pointer, so the list does not hold an icon alive that its owner has let go. It
  // must be recorded before the move below empties the pointer.
  trays_.push_back(tray.value());
  return std::shared_ptr<TrayIcon>(std::move(tray.value()));
}

void Win32Runtime::post(std::function<void()> task) {
  std::lock_guard lock(queue_mutex_);
  queue_.push_back(std::move(task));
  // One message stands for every task queued behind it; if it cannot be posted, the
  // next post tries again.
  if (!signalled_) signalled_ = PostMessageW(loop_window_.get(), kRunPosted, 0, 0) != FALSE;
}

// Takes the whole queue under the lock and runs it unlocked, so a task may call post() without a
// deadlock. As signalled_ is cleared in the same step, such a post sends a new message: if A and B
// are queued and A posts C, this round runs A and B, and C comes with the next message.
void Win32Runtime::run_posted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(queue_mutex_);
    batch.swap(queue_);
    signalled_ = false;
  }
  for (auto& task : batch)
    task();
}

bool Win32Runtime::request_exit(int status) {
  // Posted to the window because PostQuitMessage ends only the loop of the thread that calls it.
  // False means that the message was not queued and the loop goes on.
  return PostMessageW(loop_window_.get(), kExit, static_cast<WPARAM>(status), 0) != FALSE;
}

void Win32Runtime::end_process(int status) {
  // Neither destructors nor atexit handlers run, so tasks still at work in the pool are not waited
  // for.
  std::_Exit(status);
}

int Win32Runtime::run(std::function<void()> on_start) {
  if (on_start) on_start();
  MSG message{};
  // GetMessageW returns 0 for WM_QUIT and -1 for an error; the comparison ends the loop on both.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // After request_exit(3) the 3 travels as kExit's w to PostQuitMessage and comes back here in
  // WM_QUIT.
  return static_cast<int>(message.wParam);
}

LRESULT Win32Runtime::handle(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == kRunPosted) {
    run_posted();
    return 0;
  }
  if (message == kExit) {
    PostQuitMessage(static_cast<int>(w));
    return 0;
  }
  return DefWindowProcW(hwnd, message, w, l);
}

Result<std::vector<Monitor>> Win32Runtime::monitors() const {
  std::vector<Monitor> list;
  if (!EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&list)))
    return fail("cannot list the monitors");
  return list;
}

Result<std::filesystem::path> Win32Runtime::roaming_data_folder() const {
  // Qualified with the namespace, because the bare name would find this member and call itself.
  return windows::roaming_data_folder();
}

Result<void> Win32Runtime::open_with_default_handler(std::string_view url) {
  return windows::open_with_default_handler(url);
}

// Toasts carry no id of ours: the notification centre keeps its own.
Result<void> Win32Runtime::show_notification(std::uint32_t, std::string_view title,
                                             std::string_view body) {
  if (toasts_) {
    // The task takes copies of everything, since the views may be gone when a pool thread runs it.
    // Success here means only that the toast was queued: the result of show() is discarded.
    spawn([toasts = *toasts_, title = wide(title), body = wide(body)] {
      (void)toasts.show(title, body);
    });
    return success();
  }
  // The first tray that is still alive and shown gets the balloon, and its answer is final: after
  // a refusal no other tray is tried.
  for (const auto& weak : trays_)
    if (auto tray = weak.lock(); tray && tray->is_shown()) return tray->show_balloon(title, body);
  return fail("no notification area to show a notification in");
}

CommandResult Win32Runtime::deliver(const CommandCall& call) {
  if (check_)
    if (auto admitted = check_(call.caller, call.window_label); !admitted) return admitted.error();
  if (!handler_) return fail("no page-command handler");
  return handler_(call);
}

RuntimeFactory runtime_factory(Options options) {
  // Must be called on the thread that will run the loop, since the window and the COM apartment
  // belong to the thread that creates them. Each call makes a new runtime from the captured
  // options.
  return [options = std::move(options)]() -> Result<std::unique_ptr<Runtime>> {
    auto runtime = Win32Runtime::create(options);
    if (!runtime) return runtime.error();
    return std::unique_ptr<Runtime>(std::move(runtime.value()));
  };
}

} // namespace corvane::shell::windows
