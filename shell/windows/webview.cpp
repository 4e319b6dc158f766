/*
 * Hosts a WebView2 control in a window's area. create_web_view loads the loader and calls start,
 * whose callbacks later bring first the environment and then the controller, which goes to ready.
 * ready adds the event handlers and the scripts before it sends the waiting navigations. From then
 * on events drive the code: navigations and pop-ups are put to the window's policies, downloads
 * are matched with recent navigations, and a page's message must pass host_.admit before host_.run
 * sees its commands. When the browser process is lost, restart goes through start again with the
 * saved address.
 */
#include "shell/windows/webview.hpp"

#include <knownfolders.h>

#include <deque>
#include <utility>

#include "shell/batch.hpp"
#include "shell/download_name.hpp"
#include "shell/windows/com_handler.hpp"
#include "shell/windows/folders.hpp"
#include "shell/windows/handles.hpp"
#include "shell/windows/utf16.hpp"
#include "shell/windows/webview_bridge.hpp"
#include "shell/windows/webview_decisions.hpp"

namespace corvane::shell::windows {
namespace {

using CreateEnvironment =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using EnvironmentCreated = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                   HRESULT, ICoreWebView2Environment*>;
using ControllerCreated = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                  HRESULT, ICoreWebView2Controller*>;
using NavigationStarting = Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                   ICoreWebView2NavigationStartingEventArgs*>;
using NewWindowRequested = Handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                   ICoreWebView2NewWindowRequestedEventArgs*>;
using PermissionRequested = Handler<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                                    ICoreWebView2PermissionRequestedEventArgs*>;
using NavigationCompleted = Handler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                    ICoreWebView2NavigationCompletedEventArgs*>;
using AcceleratorKeyPressed =
    Handler<ICoreWebView2AcceleratorKeyPressedEventHandler, ICoreWebView2Controller*,
            ICoreWebView2AcceleratorKeyPressedEventArgs*>;
using ProcessFailed = Handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                              ICoreWebView2ProcessFailedEventArgs*>;
using DownloadStarting = Handler<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                                 ICoreWebView2DownloadStartingEventArgs*>;
using WebMessageReceived = Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                   ICoreWebView2WebMessageReceivedEventArgs*>;

// Counted in UTF-8 bytes, after the conversion from UTF-16: 1 << 20 is 1,048,576, and a message of
// exactly that size still passes.
constexpr std::size_t kMaxMessage = 1 << 20;
// A download starts right after the navigation that asked for it.
constexpr std::size_t kRecentNavigations = 32;
// More candidates than anyone keeps copies of one file.
constexpr unsigned kMaxCandidates = 1000;

// The prefix, eight digits and the null take 11 of the 16 characters. The cast to unsigned makes a
// failure, a negative HRESULT, print in its usual form: E_FAIL is 0x80004005.
std::string hresult_text(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

// A string the engine hands out, in UTF-8; freed here.
std::string take_string(LPWSTR text) {
  // The copy has to come before the free. A null pointer gives an empty string, and CoTaskMemFree
  // accepts it.
  std::string out = text ? utf8(text) : std::string();
  CoTaskMemFree(text);
  return out;
}

// The engine lends a callback its arguments for the length of the call only. The added reference
// is what lets environment_ and controller_ outlive that call; a null argument gives an empty
// pointer.
template <class T> ComPtr<T> keep(T* p) {
  ComPtr<T> kept;
  if (p) {
    p->AddRef();
    *kept.put() = p;
  }
  return kept;
}

std::filesystem::path executable_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // When the path does not fit, the function returns the size of the buffer itself, so n equal
    // to the size means truncated: the loop tries 260 characters, then 520, and so on. On a fit, n
    // leaves out the null, and resize cuts the padding.
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return std::filesystem::path(path).parent_path();
}

// Until ready has run, view_ and controller_ are null and the public calls behave differently:
// navigate queues the address, set_visible only remembers the wish, and fit does nothing, since
// ready measures the area itself.
class WebView2View final : public ContentView {
public:
  WebView2View(const WindowOptions& options, const std::vector<PageScript>& scripts,
               WebViewHost host)
      : options_(options), host_(std::move(host)) {
    // The bridge goes in first, ahead of the caller's scripts, and ready adds them in this order.
    scripts_.push_back(wide(web_view_bridge_script()));
    for (const auto& script : scripts)
      scripts_.push_back(wide(script.source));
    // The window's own address is the first in the queue, so a navigate call made before the
    // controller exists comes after it.
    waiting_.push_back(options.url.href());
  }
  ~WebView2View() override {
    // Cleared before anything is closed: a creation callback that arrives later sees false and
    // returns without touching this object.
    alive_->store(false);
    if (controller_) controller_->Close();
  }

  // Success means only that creation has begun. Failures known at once are returned; those that
  // come in the callbacks go to host_.on_failure. The area and the function are stored because
  // restart calls this again with them.
  Result<void> start(HWND area, CreateEnvironment create) {
    area_ = area;
    create_ = create;
    const std::wstring folder = host_.user_data_folder.wstring();
    // The lambda holds its own share of alive_, because the object behind this may be gone when
    // the engine calls. The flag must therefore be read before any member is.
    auto* created = EnvironmentCreated::make(
        [this, alive = alive_](HRESULT result, ICoreWebView2Environment* environment) {
          if (!alive->load()) return S_OK;
          if (FAILED(result) || !environment)
            return fail_later("the web view's environment failed (" + hresult_text(result) + ")");
          environment_ = keep(environment);
          auto* made = ControllerCreated::make([this, alive](HRESULT result,
                                                             ICoreWebView2Controller* controller) {
            if (!alive->load()) return S_OK;
            if (FAILED(result) || !controller)
              return fail_later("the web view could not be created (" + hresult_text(result) + ")");
            return ready(controller);
          });
          // The second step can fail in two ways: here at once, or later inside the handler. Both
          // end in fail_later, since start has already returned by then.
          const HRESULT asked = environment_->CreateCoreWebView2Controller(area_, made);
          made->Release();
          if (FAILED(asked))
            return fail_later("the web view could not be created (" + hresult_text(asked) + ")");
          return S_OK;
        });
    const HRESULT result = create(nullptr, folder.c_str(), nullptr, created);
    // Drops this function's own reference; by COM's rules the engine holds another for as long as
    // it may still call the handler.
    created->Release();
    // This is how the loader reports that no runtime is installed, so the user gets the message
    // that says where to find one instead of a bare code.
    if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return fail(missing_runtime_message());
    if (FAILED(result))
      return fail("the web view's environment cannot be created (" + hresult_text(result) + ")");
    return success();
  }

  // Before the controller exists, success means queued and not loaded. Afterwards the address
  // still passes through on_navigation_starting, so the window's policy can refuse it there.
  Result<void> navigate(const url::Url& url) override {
    if (!view_) {
      waiting_.push_back(url.href());
      return success();
    }
    const HRESULT result = view_->Navigate(wide(url.href()).c_str());
    if (FAILED(result)) return fail("cannot navigate (" + hresult_text(result) + ")");
    return success();
  }

  void fit(const RECT& area) override {
    if (controller_) controller_->put_Bounds(area);
  }

  // Remembered even when there is a controller, so that ready can apply it to the one that restart
  // makes.
  void set_visible(bool visible) override {
    visible_ = visible;
    if (controller_) controller_->put_IsVisible(visible ? TRUE : FALSE);
  }

private:
  // For failures with no caller left to return a Result to. The engine is told S_OK because the
  // callback itself has done its work; the error goes to the host.
  HRESULT fail_later(const std::string& error) {
    if (host_.on_failure) host_.on_failure(error);
    return S_OK;
  }

  // Runs once for each controller made, the first and any that restart asks for. The order
  // matters: handlers, then scripts, then bounds and visibility, and navigations last, so that the
  // first page already meets the policies and has the bridge.
  HRESULT ready(ICoreWebView2Controller* controller) {
    controller_ = keep(controller);
    if (FAILED(controller_->get_CoreWebView2(view_.put())) || !view_)
      return fail_later("the web view has no engine");
    // One token serves every add call, each overwriting the last: no handler is removed singly, so
    // the values are not needed afterwards.
    EventRegistrationToken token{};
    auto* starting = NavigationStarting::make(
        [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
          return on_navigation_starting(args);
        });
    view_->add_NavigationStarting(starting, &token);
    starting->Release();
    auto* completed = NavigationCompleted::make(
        [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
          return on_navigation_completed(args);
        });
    view_->add_NavigationCompleted(completed, &token);
    completed->Release();
    auto* failed =
        ProcessFailed::make([this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
          return on_process_failed(args);
        });
    view_->add_ProcessFailed(failed, &token);
    failed->Release();
    auto* key = AcceleratorKeyPressed::make(
        [this](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
          return on_key(args);
        });
    controller_->add_AcceleratorKeyPressed(key, &token);
    key->Release();
    // Runtimes before DownloadStarting keep their own download handling.
    ComPtr<ICoreWebView2_4> with_downloads;
    if (SUCCEEDED(view_->QueryInterface(__uuidof(ICoreWebView2_4), with_downloads.put_void()))) {
      auto* download = DownloadStarting::make(
          [this](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
            return on_download(args);
          });
      with_downloads->add_DownloadStarting(download, &token);
      download->Release();
    }
    auto* frame_starting = NavigationStarting::make(
        [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
          return on_frame_navigation_starting(args);
        });
    view_->add_FrameNavigationStarting(frame_starting, &token);
    frame_starting->Release();
    auto* permission = PermissionRequested::make(
        [this](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
          return on_permission(args);
        });
    view_->add_PermissionRequested(permission, &token);
    permission->Release();
    auto* new_window = NewWindowRequested::make(
        [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
          return on_new_window(args);
        });
    view_->add_NewWindowRequested(new_window, &token);
    new_window->Release();
    auto* message = WebMessageReceived::make(
        [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
          return on_message(args);
        });
    view_->add_WebMessageReceived(message, &token);
    message->Release();
    // Before the first navigation, so that its document has them too.
    for (const auto& script : scripts_)
      view_->AddScriptToExecuteOnDocumentCreated(script.c_str(), nullptr);
    // Measured now, because fit calls made before the controller existed left no trace.
    RECT area{};
    GetClientRect(area_, &area);
    controller_->put_Bounds(area);
    controller_->put_IsVisible(visible_ ? TRUE : FALSE);
    // Sent in the order asked. A later Navigate supersedes one still under way, so the window ends
    // on the last address.
    auto waiting = std::move(waiting_);
    for (const auto& href : waiting)
      view_->Navigate(wide(href).c_str());
    return S_OK;
  }

  // The main frame's navigations, and each redirect of one again.
  HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR uri = nullptr;
    // An address that cannot be read cannot be judged, so the navigation is refused.
    if (FAILED(args->get_Uri(&uri))) return args->put_Cancel(TRUE);
    const std::string href = take_string(uri);
    BOOL gesture = FALSE;
    args->get_IsUserInitiated(&gesture);
    // Recorded before the decision, refused addresses included. A redirect raises this event again
    // and so gets an entry of its own, which lets on_download find the final address too.
    record(href, gesture);
    auto url = url::Url::parse(href);
    // The card's own document (NavigateToString's), once; no page can start it.
    if (card_coming_) {
      // Spent by the first navigation to come, whatever its address: one that is neither about:
      // nor data: goes on to the policy below.
      card_coming_ = false;
      if (url && (url->scheme() == "about" || url->scheme() == "data")) return S_OK;
    }
    // Without a policy any address that parses is allowed here; on_new_window and the ask_policy
    // case for frames refuse when theirs is not set.
    const bool allowed = url && (!options_.on_navigation || options_.on_navigation(*url));
    if (!allowed)
      args->put_Cancel(TRUE);
    else
      card_for_.clear(); // a page replaces the card
    return S_OK;
  }

  // The host hears of the end of every navigation, failed ones included. The rest concerns
  // failures only: a success, or a status or address that cannot be read, ends the method early.
  HRESULT on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
    if (host_.on_page_loaded) host_.on_page_loaded();
    BOOL success = TRUE;
    COREWEBVIEW2_WEB_ERROR_STATUS status{};
    LPWSTR source = nullptr;
    if (FAILED(args->get_IsSuccess(&success)) || success ||
        FAILED(args->get_WebErrorStatus(&status)) || FAILED(view_->get_Source(&source)))
      return S_OK;
    if (!shows_offline_card(status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED,
                            take_string(source), options_.url) ||
        host_.offline_page.empty())
      return S_OK;
    // Read a second time because take_string has already freed the first copy. The address is kept
    // before the card replaces the page, as the view would afterwards name the card's own; if it
    // cannot be read, the window's address serves.
    LPWSTR failed = nullptr;
    card_for_ = SUCCEEDED(view_->get_Source(&failed)) ? take_string(failed) : options_.url.href();
    card_coming_ = true;
    // If the card cannot be started, no navigation will come to spend the flag, and left set it
    // would let a later about: or data: address past the policy.
    if (FAILED(view_->NavigateToString(wide(host_.offline_page).c_str()))) card_coming_ = false;
    return S_OK;
  }

  HRESULT on_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
    COREWEBVIEW2_KEY_EVENT_KIND kind{};
    UINT key = 0;
    if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key))) return S_OK;
    // Alt turns a key into a system key.
    if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN &&
        kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN)
      return S_OK;
    // The high bit of GetKeyState's result says that the key is down; the low bit is the toggle
    // state and has to be masked out.
    const auto down = [](int vk) { return (GetKeyState(vk) & 0x8000) != 0; };
    switch (shortcut(key, down(VK_CONTROL), down(VK_SHIFT), down(VK_MENU))) {
    case Shortcut::none:
      return S_OK;
    case Shortcut::reload:
      // Marked as handled, so that the engine does not also act on the key.
      args->put_Handled(TRUE);
      reload();
      return S_OK;
    case Shortcut::quit:
      args->put_Handled(TRUE);
      if (options_.on_quit_key) options_.on_quit_key();
      return S_OK;
    }
    return S_OK;
  }

  // The offline card stands for the page that failed: reloading it tries that page.
  void reload() {
    // An empty card_for_ means that an ordinary page is shown.
    if (card_for_.empty()) {
      view_->Reload();
      return;
    }
    // The address is taken out as it is used, so the card counts as gone from here on. If the page
    // fails again, on_navigation_completed sets card_for_ anew.
    view_->Navigate(wide(std::exchange(card_for_, std::string())).c_str());
  }

  // A page's process that ended or hangs: the page again. The browser process gone:
  // the whole web view again, on the address it showed.
  HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    // Kinds other than the three tested below get no action here.
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
        kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
      reload();
    } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
      restart();
    }
    return S_OK;
  }

  // Keeps the address, lets go of the three engine objects and runs start again, so everything
  // ready does is repeated on the new controller.
  void restart() {
    LPWSTR source = nullptr;
    // Has to be read before view_ is reset. While the card is shown, card_for_ holds the page's
    // address and the view's own source is not asked for.
    std::string href = card_for_.empty() && view_ && SUCCEEDED(view_->get_Source(&source))
                           ? take_string(source)
                           : card_for_;
    // A blank page or an unknown address is nothing to come back to, so the window's own address
    // is loaded instead.
    if (href.empty() || href.rfind("about:", 0) == 0) href = options_.url.href();
    card_for_.clear();
    // Replaces the whole queue: ready will send this one address, followed by those navigate adds
    // in the meantime.
    waiting_ = {href};
    if (controller_) controller_->Close();
    // With view_ null, navigate queues again until ready has run on the new controller.
    view_.reset();
    controller_.reset();
    environment_.reset();
    if (auto started = start(area_, create_); !started) fail_later(started.error().message);
  }

  // A navigation of any frame, and whether a user's gesture started it.
  void record(const std::string& uri, BOOL gesture) {
    // The newest entry goes to the front, where on_download starts its search; a 33rd entry pushes
    // the oldest out.
    recent_.push_front({uri, gesture != FALSE});
    if (recent_.size() > kRecentNavigations) recent_.pop_back();
  }

  // No drive-by downloads: only a user's gesture in a service page starts one; the
  // engine tells neither which frame asked nor whether a script did, so the navigation
  // to the same address must have had the gesture. Saved under a name of its own in the
  // folder the engine chose, never over a file.
  HRESULT on_download(ICoreWebView2DownloadStartingEventArgs* args) {
    ComPtr<ICoreWebView2DownloadOperation> operation;
    LPWSTR uri = nullptr, path = nullptr, source = nullptr;
    // Without the operation or its address there is nothing to match against recent_, so the
    // download is cancelled.
    if (FAILED(args->get_DownloadOperation(operation.put())) || !operation ||
        FAILED(operation->get_Uri(&uri)))
      return args->put_Cancel(TRUE);
    const std::string href = take_string(uri);
    auto page = SUCCEEDED(view_->get_Source(&source)) ? url::Url::parse(take_string(source))
                                                      : url::Url::parse("");
    bool gesture = false;
    // The newest entry with exactly this address decides, and the search stops there. If an
    // address was opened by a click and then again by a script, the script's entry comes first and
    // the download is refused. An address not found is refused as well.
    for (const auto& n : recent_)
      if (n.uri == href) {
        gesture = n.user_gesture;
        break;
      }
    // page is the top-level document, whichever frame asked. It must share the origin of the
    // window's own address.
    if (!gesture || !page || !url::is_same_origin(*page, options_.url) ||
        FAILED(args->get_ResultFilePath(&path)))
      return args->put_Cancel(TRUE);
    // Copied before the engine's string is freed. Only its folder is kept as it is; the file name
    // goes through download_file_name first.
    const std::filesystem::path suggested(path ? std::wstring(path) : std::wstring());
    CoTaskMemFree(path);
    const std::string name = download_file_name(utf8(suggested.filename().wstring()));
    for (unsigned n = 0; n < kMaxCandidates; ++n) {
      const auto candidate = suggested.parent_path() / wide(numbered_file_name(name, n));
      // A name counts as free only when the system says that the file is not found. Other errors,
      // such as access denied or a missing folder, do not prove that, so the next number is tried,
      // and after 1000 tries the download is cancelled.
      if (GetFileAttributesW(candidate.c_str()) == INVALID_FILE_ATTRIBUTES &&
          GetLastError() == ERROR_FILE_NOT_FOUND)
        return args->put_ResultFilePath(candidate.c_str());
    }
    return args->put_Cancel(TRUE);
  }

  HRESULT on_frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR uri = nullptr;
    BOOL gesture = FALSE;
    // Stricter than for the main frame: the gesture takes part in the decision here, so failing to
    // read it also cancels.
    if (FAILED(args->get_Uri(&uri)) || FAILED(args->get_IsUserInitiated(&gesture)))
      return args->put_Cancel(TRUE);
    const std::string href = take_string(uri);
    // Recorded before the verdict, as for the main frame, because a download may be started from a
    // frame.
    record(href, gesture);
    auto url = url::Url::parse(href);
    if (!url) return args->put_Cancel(TRUE);
    switch (frame_navigation(*url, gesture != FALSE)) {
    case FrameNavigation::allow:
      return S_OK;
    case FrameNavigation::refuse:
      return args->put_Cancel(TRUE);
    case FrameNavigation::ask_policy:
      // With no policy to ask, the answer is no.
      if (!options_.on_navigation || !options_.on_navigation(*url)) args->put_Cancel(TRUE);
      return S_OK;
    }
    return S_OK;
  }

  HRESULT on_permission(ICoreWebView2PermissionRequestedEventArgs* args) {
    LPWSTR uri = nullptr;
    COREWEBVIEW2_PERMISSION_KIND kind{};
    // Returning without setting a state leaves the request to the engine's default handling, as
    // the engine_default case below does on purpose.
    if (FAILED(args->get_Uri(&uri)) || FAILED(args->get_PermissionKind(&kind))) return S_OK;
    switch (notification_permission(kind == COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS,
                                    take_string(uri), options_.url)) {
    case Permission::allow:
      return args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
    case Permission::deny:
      return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
    case Permission::engine_default:
      return S_OK;
    }
    return S_OK;
  }

  // Handled: no window. Left to the engine: its own pop-up window, a web view without
  // the client's handlers and scripts, so without the bridge.
  HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
    LPWSTR uri = nullptr;
    // Handled without a window supplied means that none opens, which is the refusal used below
    // too.
    if (FAILED(args->get_Uri(&uri))) return args->put_Handled(TRUE);
    std::string href = take_string(uri);
    if (href.empty()) href = "about:blank"; // a request without an address
    auto url = url::Url::parse(href);
    // The address must parse, a policy must be set and the policy must agree; otherwise no window
    // opens.
    const bool allowed = url && options_.on_new_window && options_.on_new_window(*url);
    if (!allowed) args->put_Handled(TRUE);
    return S_OK;
  }

  // Works in stages, each needing the one before: who is calling, whether they may call, the
  // message's text and size, its id, its batch, and only then the commands. Before the id is known
  // an answer can only go to "*"; after that it goes to the one call.
  HRESULT on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR source = nullptr;
    if (FAILED(args->get_Source(&source))) return S_OK;
    // Stands in for a source that does not parse, so that admit still has a caller to judge. It is
    // static, so the reference taken below stays valid.
    static const auto opaque = url::Url::parse("about:blank");
    auto parsed = url::Url::parse(take_string(source));
    const url::Url& caller = parsed ? *parsed : *opaque;
    // Before the message is read.
    if (auto admitted = host_.admit(caller, options_.label); !admitted)
      return answer(caller, "*", answer_all(admitted.error().message));
    LPWSTR text = nullptr;
    // Fails for a message that was not posted as a string; the bridge's script posts only strings.
    if (FAILED(args->TryGetWebMessageAsString(&text))) return S_OK;
    const std::string body = take_string(text);
    if (body.size() > kMaxMessage) return S_OK;
    auto message = read_bridge_message(body);
    if (!message) return S_OK;
    auto calls = read_batch(message->batch);
    // The id was readable though the batch was not, so that one call gets an error and the page's
    // other calls stay pending.
    if (!calls) return answer(caller, message->id, answer_all(kNotAPageCommand));
    // The commands run while this argument is evaluated, before answer looks at the current
    // document, so a page that a command itself has navigated away is noticed too.
    return answer(caller, message->id,
                  answer_batch(*calls, [&](std::string_view command, std::string_view args_json) {
                    return host_.run(CommandCall{
                        .command = command,
                        .args_json = args_json,
                        .caller = caller,
                        .window_label = options_.label,
                    });
                  }));
  }

  // Only to the document that asked: one of another origin may have replaced it since.
  HRESULT answer(const url::Url& caller, std::string_view id, const std::string& answers) {
    // The source is read afresh instead of relying on the message's. A move within the same origin
    // still gets the answer; another origin, or a source that cannot be read, gets none.
    LPWSTR current = nullptr;
    if (FAILED(view_->get_Source(&current))) return S_OK;
    auto now = url::Url::parse(take_string(current));
    if (!now || !url::is_same_origin(*now, caller)) return S_OK;
    // For id 7 the text is "7 " followed by the answers; the page's script splits it at the first
    // space.
    std::string text(id);
    text += ' ';
    text += answers;
    view_->PostWebMessageAsString(wide(text).c_str());
    return S_OK;
  }

  WindowOptions options_;
  WebViewHost host_;
  // Kept after ready has used them, because a controller made by restart needs them again.
  std::vector<std::wstring> scripts_;
  std::vector<std::string> waiting_; // addresses asked for before the controller exists
  HWND area_ = nullptr;
  bool visible_ = true;
  bool card_coming_ = false; // the offline card was asked for; its navigation comes next
  std::string card_for_;     // the address the card stands for while it is shown
  struct Navigation {
    std::string uri;
    bool user_gesture;
  };
  std::deque<Navigation> recent_; // newest first
  // Stays valid for restart because create_web_view never unloads the module it points into.
  CreateEnvironment create_ = nullptr;
  // The engine may call a handler after the view is gone; the handlers check this.
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  // Declared in the order they are obtained, so destruction releases the view first and the
  // environment last, the same order restart uses.
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
};

} // namespace

std::string missing_runtime_message() {
  return "the Microsoft Edge WebView2 Runtime is not installed; it can be had from "
         "https://developer.microsoft.com/microsoft-edge/webview2/";
}

Result<std::filesystem::path> web_view_data_folder(std::string_view app_id) {
  auto local = known_folder(FOLDERID_LocalAppData);
  // An error from known_folder is passed on; otherwise this only composes the path and creates no
  // folder.
  if (!local) return local.error();
  return *local / std::filesystem::path(wide(app_id)) / L"WebView2";
}

Result<std::unique_ptr<ContentView>> create_web_view(HWND area, const WindowOptions& options,
                                                     const std::vector<PageScript>& scripts,
                                                     WebViewHost host) {
  // The loader is the module of this name beside the executable, never one found on the
  // search path.
  const std::filesystem::path loader = executable_folder() / L"WebView2Loader.dll";
  // The flag makes Windows look for the loader's own dependencies beside the loader instead of
  // beside the calling program's module.
  HMODULE module = LoadLibraryExW(loader.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return fail("WebView2Loader.dll is missing beside the program");
  // Kept loaded for the life of the process: the engine's objects live in it.
  auto create = reinterpret_cast<CreateEnvironment>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  if (!create) return fail("WebView2Loader.dll has no CreateCoreWebView2EnvironmentWithOptions");
  auto view = std::make_unique<WebView2View>(options, scripts, std::move(host));
  // On an error the view is destroyed on return; its destructor clears alive_, so a callback still
  // under way finds it false.
  if (auto started = view->start(area, create); !started) return started.error();
  return std::unique_ptr<ContentView>(std::move(view));
}

} // namespace corvane::shell::windows
