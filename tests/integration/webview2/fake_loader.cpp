// A stand-in for WebView2Loader.dll: CreateCoreWebView2EnvironmentWithOptions hands back
// an environment, controller and web view of its own that implement the SDK's
// interfaces, so that the client's glue runs for real without the Edge runtime (which
// Wine cannot run).
//
// Without CORVANE_FAKE_WEBVIEW2 in the environment it only plays a quiet engine. With
// it (a file of steps, one a line) it writes what the client did and decided to the
// same path with ".log" added, and plays the steps once the first navigation has
// started, one a turn of the message loop:
//   absent                       (first line) no runtime: creation fails at once
//   broken                       (first line) the environment fails after creation began
//   navigate <uri> [gesture]     the page navigates the main frame
//   redirect <uri>               the navigation under way is redirected
//   frame-navigate <uri> [gesture]  an iframe navigates
//   permission <uri> <kind>      a document asks for "notifications" or "camera"
//   close                        the user closes the window (WM_CLOSE)
//   key <F5|R|Q> [ctrl] [shift]  a key goes down while the web view has the focus
//   crash <render|browser>       the page's process, or the engine's, ends
//   download <uri> <path>        a download of <uri> starts, the engine's path <path>
//   fail <uri> <status>          the page navigates to <uri>, whose load fails with
//                                "cannot-connect" or "cancelled"
//   new-window <uri> [gesture]   the page asks for a window
//   message <source> <text>      the document at <source> posts a web message
// and writes "end" after the last.
#include <windows.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fake_stubs.h"

namespace {

// With -1 as the length the count includes the terminator, so the string gets one less: L"é" gives
// 3 and a length of 2. The second call writes that terminator over the string's own. Null gives an
// empty string, and so does a failed conversion, where the count is 0.
std::string utf8(const wchar_t* text) {
  if (!text) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// The reverse of utf8(), with the same count that includes the terminator. Text after an embedded
// zero is dropped, as the input is read as a C string.
std::wstring wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
  return out;
}

// COM strings belong to whoever receives them and are freed with CoTaskMemFree, so each getter
// must hand out a new copy. The size includes the terminator; the result is null when there is no
// memory.
LPWSTR co_string(const std::string& text) {
  const std::wstring w = wide(text);
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
  if (out) std::copy(w.c_str(), w.c_str() + w.size() + 1, out);
  return out;
}

// State shared by the whole library. Steps are taken from the front as they are played, an empty
// log_path turns logging off, and `playing` is set by the first Navigate and stays set.
struct Script {
  std::string log_path;
  std::deque<std::string> steps;
  bool playing = false;
};

// Read once, at the first call, so a later change of the environment or the file has no effect. It
// returns a reference because the player removes steps from this one object.
Script& script() {
  static Script s = [] {
    Script made;
    wchar_t path[MAX_PATH] = {};
    // Zero means that the variable is unset or empty. The script then has neither steps nor a log,
    // which makes the quiet engine.
    if (!GetEnvironmentVariableW(L"CORVANE_FAKE_WEBVIEW2", path, MAX_PATH)) return made;
    made.log_path = utf8(path) + ".log";
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) made.steps.push_back(line);
    return made;
  }();
  return s;
}

// Opens and closes the file for each line, so that what was logged is in the file even if the
// client ends abruptly. It appends, so lines from an earlier run with the same path stay.
void log(const std::string& line) {
  if (script().log_path.empty()) return;
  std::ofstream out(script().log_path, std::ios::app);
  out << line << "\n";
}

// Work for a later turn of the client's message loop, as the engine's callbacks come.
void later(std::function<void()> task) {
  // Tasks and messages are paired by count and not by content: each call adds one of both, and
  // each message takes the task at the front. That keeps the order of the calls.
  static std::deque<std::function<void()>> tasks;
  // A message-only window, made on the thread of the first call. Its messages are handled on that
  // thread, which therefore has to run a message loop.
  static HWND window = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM w, LPARAM l) -> LRESULT {
      if (message != WM_APP) return DefWindowProcW(hwnd, message, w, l);
      // Taken out before it runs, as the task may call later() itself or run a nested message
      // loop, whose next message must find the next task at the front.
      auto next = std::move(tasks.front());
      tasks.pop_front();
      next();
      return 0;
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"FakeWebView2.Later";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           wc.hInstance, nullptr);
  }();
  tasks.push_back(std::move(task));
  // Posted and not sent, so the task cannot run before the caller has returned to its loop.
  PostMessageW(window, WM_APP, 0, 0);
}

// Reference counting and QueryInterface for every fake COM object here. `Base` is a stub of one
// interface and knows which ids it implements, while the subclasses override the methods that the
// client needs. The count is a plain number, so objects have to stay on one thread.
template <class Base> class Object : public Base {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // Whoever asks gets a reference of their own and must release it. An unknown id yields null
    // along with the error, as COM requires.
    if (iid == __uuidof(IUnknown) || Base::implements(iid)) {
      *out = static_cast<Base*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first, since the member no longer exists after `delete this`.
    const ULONG left = --references_;
    if (!left) delete this;
    return left;
  }
  // Virtual, so that deleting through this class also runs the subclass's destructor, such as the
  // one that releases a download's operation.
  virtual ~Object() = default;

private:
  // Starts at one for the code that called `new`. That code releases it after handing the object
  // to a handler, and a client that wants to keep the object must add its own reference.
  ULONG references_ = 1;
};

// Serves main frame and iframe navigations alike. The view passes it to the handler and then reads
// cancelled(), so a handler that does nothing allows the navigation.
class NavigationArgs final : public Object<StubICoreWebView2NavigationStartingEventArgs> {
public:
  NavigationArgs(std::string uri, bool gesture, bool redirect)
      : uri_(std::move(uri)), gesture_(gesture), redirect_(redirect) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_string(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* v) override {
    *v = gesture_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* v) override {
    *v = redirect_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* v) override {
    *v = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL v) override {
    cancel_ = v;
    return S_OK;
  }
  bool cancelled() const { return cancel_; }

private:
  std::string uri_;
  bool gesture_, redirect_;
  BOOL cancel_ = FALSE;
};

// Unless the handler sets Handled, the log says "opened", meaning that the engine would have made
// a window of its own.
class NewWindowArgs final : public Object<StubICoreWebView2NewWindowRequestedEventArgs> {
public:
  NewWindowArgs(std::string uri, bool gesture) : uri_(std::move(uri)), gesture_(gesture) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_string(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* v) override {
    *v = gesture_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL v) override {
    handled_ = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* v) override {
    *v = handled_;
    return S_OK;
  }
  bool handled() const { return handled_; }

private:
  std::string uri_;
  bool gesture_;
  BOOL handled_ = FALSE;
};

class PermissionArgs final : public Object<StubICoreWebView2PermissionRequestedEventArgs> {
public:
  PermissionArgs(std::string uri, COREWEBVIEW2_PERMISSION_KIND kind)
      : uri_(std::move(uri)), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_string(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }
  // A permission request counts as the user's doing here, as its step has no way to say otherwise.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* v) override {
    *v = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override {
    state_ = state;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) override {
    *state = state_;
    return S_OK;
  }
  // "default" in the log means that the client made no decision, which is different from denying.
  const char* state() const {
    return state_ == COREWEBVIEW2_PERMISSION_STATE_ALLOW  ? "allowed"
           : state_ == COREWEBVIEW2_PERMISSION_STATE_DENY ? "denied"
                                                          : "default";
  }

private:
  std::string uri_;
  COREWEBVIEW2_PERMISSION_KIND kind_;
  COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

// One status carries both answers: "unknown" is the SDK's value for no error and stands for
// success, and any other status is a failure.
class CompletedArgs final : public Object<StubICoreWebView2NavigationCompletedEventArgs> {
public:
  explicit CompletedArgs(COREWEBVIEW2_WEB_ERROR_STATUS status) : status_(status) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* v) override {
    *v = status_ == COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    *status = status_;
    return S_OK;
  }

private:
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
};

class KeyArgs final : public Object<StubICoreWebView2AcceleratorKeyPressedEventArgs> {
public:
  explicit KeyArgs(UINT key) : key_(key) {}
  // Only key presses are played, so a client that acts on the release would see nothing.
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) override {
    *kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override {
    *key = key_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL v) override {
    handled_ = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* v) override {
    *v = handled_;
    return S_OK;
  }
  bool handled() const { return handled_; }

private:
  UINT key_;
  BOOL handled_ = FALSE;
};

class ProcessArgs final : public Object<StubICoreWebView2ProcessFailedEventArgs> {
public:
  explicit ProcessArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }

private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class Operation final : public Object<StubICoreWebView2DownloadOperation> {
public:
  explicit Operation(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_string(uri_);
    return S_OK;
  }

private:
  std::string uri_;
};

// Holds one reference to its operation, taken over from `new` and given back in the destructor.
// The getter adds another for the client, who may thus keep the operation longer than these
// arguments.
class DownloadArgs final : public Object<StubICoreWebView2DownloadStartingEventArgs> {
public:
  DownloadArgs(std::string uri, std::string path)
      : operation_(new Operation(std::move(uri))), path_(std::move(path)) {}
  ~DownloadArgs() override { operation_->Release(); }
  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** op) override {
    operation_->AddRef();
    *op = operation_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* v) override {
    *v = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL v) override {
    cancel_ = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
    *path = co_string(path_);
    return S_OK;
  }
  // The path is copied, as the client's buffer need not outlive the call.
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
    path_ = utf8(path);
    return S_OK;
  }
  // Cancelling wins over a path, even if the handler has set one as well.
  std::string outcome() const { return cancel_ ? "cancelled" : "saved as " + path_; }

private:
  Operation* operation_;
  std::string path_;
  BOOL cancel_ = FALSE;
};

class MessageArgs final : public Object<StubICoreWebView2WebMessageReceivedEventArgs> {
public:
  MessageArgs(std::string source, std::string text)
      : source_(std::move(source)), text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    *source = co_string(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
    // Noted in both text getters but not in get_Source. The log can so tell a message dropped for
    // its source alone from one whose text the client took.
    read_ = true;
    *json = co_string("\"" + text_ + "\"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    read_ = true;
    *text = co_string(text_);
    return S_OK;
  }
  bool read() const { return read_; }

private:
  std::string source_, text_;
  bool read_ = false;
};

// One registered handler of each event the client may add.
template <class Handler> struct Event {
  Handler* handler = nullptr;
  // Holds a reference to the handler. A second handler replaces the first, so one token value is
  // enough, and the caller may pass null for the token.
  HRESULT add(Handler* h, EventRegistrationToken* token) {
    if (handler) handler->Release();
    handler = h;
    h->AddRef();
    if (token) token->value = 1;
    return S_OK;
  }
};

class View;
// The newest web view, which the steps play on (the client may make another).
View* current_view = nullptr;

// The fake page. The client's registrations land in the Event members, and each step builds an
// arguments object, invokes the matching handler synchronously and logs the decision that the
// handler left in it.
class View final : public Object<StubICoreWebView2_4> {
public:
  explicit View(HWND parent, Event<ICoreWebView2AcceleratorKeyPressedEventHandler>& keys,
                ICoreWebView2Controller* controller)
      : parent(parent), keys_(keys), controller_(controller) {
    current_view = this;
  }
  ~View() override {
    // An older view may be destroyed after a newer one was made. Without the check it would clear
    // the pointer to its successor.
    if (current_view == this) current_view = nullptr;
  }
  const HWND parent; // the window area the controller was made in

  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                   EventRegistrationToken* token) override {
    return navigation_.add(h, token);
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* h, EventRegistrationToken* token) override {
    return frame_navigation_.add(h, token);
  }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* h,
                                                    EventRegistrationToken* token) override {
    return permission_.add(h, token);
  }
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* h,
                                                 EventRegistrationToken* token) override {
    return download_.add(h, token);
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                              EventRegistrationToken* token) override {
    return process_failed_.add(h, token);
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    log("Reload");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* h,
                                                    EventRegistrationToken* token) override {
    return completed_.add(h, token);
  }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
    const std::string text = utf8(html);
    // Only the presence of the Retry button is logged, so the page's wording can change without
    // touching the expected logs.
    log(std::string("NavigateToString ") +
        (text.find(">Retry<") != std::string::npos ? "with Retry" : "without Retry"));
    // Keeps the view alive until the task has run, even if the client lets go of it in the
    // meantime. Navigate does the same.
    AddRef();
    later([this] {
      // A page given as text still starts a navigation, to about:blank, which the client's handler
      // must allow. No completion follows it.
      start_navigation("about:blank", false, false);
      Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                   EventRegistrationToken* token) override {
    return new_window_.add(h, token);
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   EventRegistrationToken* token) override {
    return message_.add(h, token);
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR source,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override {
    const std::string text = utf8(source);
    // The kind is told from the source text, and the number is its length in UTF-8 bytes. The
    // completion runs before this call returns, unlike those that go through later().
    log("script " +
        std::string(text.find("window.chrome.webview") != std::string::npos ? "bridge" : "page") +
        " " + std::to_string(text.size()));
    if (done) done->Invoke(S_OK, L"1");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    const std::string href = utf8(uri);
    log("Navigate " + href);
    AddRef();
    later([this, href] {
      // What the client asked for loads, as far as a quiet engine can tell.
      if (start_navigation(href, false, false)) complete(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
      // Later calls to Navigate must not start a second player, as two would take steps from the
      // same queue and play more than one a turn.
      if (!script().playing) {
        script().playing = true;
        play();
      }
      Release();
    });
    return S_OK;
  }
  // The address of the last navigation that was allowed. A cancelled one leaves it as it was.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    *uri = co_string(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    log("posted " + utf8(text));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    log("posted-json " + utf8(json));
    return S_OK;
  }

private:
  void complete(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    auto* args = new CompletedArgs(status);
    if (completed_.handler) completed_.handler->Invoke(this, args);
    args->Release();
  }
  // The handler decides first, then the result is logged, and only an allowed address becomes the
  // source. The answer is copied before the release, which may delete the arguments. Redirects
  // take the same path and differ in the flag and the log's first word.
  bool start_navigation(const std::string& uri, bool gesture, bool redirect) {
    auto* args = new NavigationArgs(uri, gesture, redirect);
    if (navigation_.handler) navigation_.handler->Invoke(this, args);
    log(std::string(redirect ? "redirect " : "navigation ") + uri + " " +
        (args->cancelled() ? "cancelled" : "allowed"));
    const bool allowed = !args->cancelled();
    if (allowed) source_ = uri;
    args->Release();
    return allowed;
  }

  void step(const std::string& line) {
    std::istringstream in(line);
    std::string verb, uri, flag;
    in >> verb >> uri;
    std::getline(in >> std::ws, flag);
    if (verb == "navigate") {
      start_navigation(uri, flag == "gesture", false);
    } else if (verb == "frame-navigate") {
      auto* args = new NavigationArgs(uri, flag == "gesture", false);
      if (frame_navigation_.handler) frame_navigation_.handler->Invoke(this, args);
      log("frame " + uri + " " + (args->cancelled() ? "cancelled" : "allowed"));
      args->Release();
    } else if (verb == "permission") {
      // Any word other than "notifications" asks for the camera.
      auto* args = new PermissionArgs(uri, flag == "notifications"
                                               ? COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS
                                               : COREWEBVIEW2_PERMISSION_KIND_CAMERA);
      if (permission_.handler) permission_.handler->Invoke(this, args);
      log("permission " + uri + " " + flag + " " + args->state());
      args->Release();
    } else if (verb == "fail") {
      // A load can fail only if it was allowed to start, so a cancelled navigation gets no
      // completion.
      if (start_navigation(uri, false, false)) {
        auto* args =
            new CompletedArgs(flag == "cancelled" ? COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED
                                                  : COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
        // Logged before the handler runs, so that what the client does about the failure comes
        // after it in the log. The crash step keeps the same order.
        log("failed " + uri + " " + flag);
        if (completed_.handler) completed_.handler->Invoke(this, args);
        args->Release();
      }
    } else if (verb == "crash") {
      auto* args = new ProcessArgs(uri == "browser"
                                       ? COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED
                                       : COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
      log("crash " + uri);
      if (process_failed_.handler) process_failed_.handler->Invoke(this, args);
      args->Release();
    } else if (verb == "download") {
      auto* args = new DownloadArgs(uri, flag);
      if (download_.handler) download_.handler->Invoke(this, args);
      log("download " + uri + " " + args->outcome());
      args->Release();
    } else if (verb == "key") {
      press(uri, flag);
    } else if (verb == "close") {
      // The view's parent may be a child area, so the message goes to the top-level window.
      // SendMessage returns only once the client has dealt with it, which may include taking the
      // window down.
      SendMessageW(GetAncestor(parent, GA_ROOT), WM_CLOSE, 0, 0);
    } else if (verb == "redirect") {
      start_navigation(uri, false, true);
    } else if (verb == "new-window") {
      auto* args = new NewWindowArgs(uri, flag == "gesture");
      if (new_window_.handler) new_window_.handler->Invoke(this, args);
      log("new-window " + uri + " " + (args->handled() ? "handled" : "opened"));
      args->Release();
    } else if (verb == "message") {
      auto* args = new MessageArgs(uri, flag);
      if (message_.handler) message_.handler->Invoke(this, args);
      log("message " + uri + " " + (args->read() ? "read" : "unread"));
      args->Release();
    } else {
      // A misspelt step shows up in the log and the steps after it still play.
      log("unknown step " + line);
    }
  }

  // The modifiers as GetKeyState reports them on this thread, for the one event.
  void press(const std::string& name, const std::string& modifiers) {
    // A letter's virtual key is its capital's character code, so the script has to name letters in
    // upper case.
    const UINT key = name == "F5" ? VK_F5 : static_cast<UINT>(name[0]);
    BYTE before[256] = {}, held[256] = {};
    GetKeyboardState(before);
    // Starts from the real state, so keys that the step does not name keep theirs.
    std::copy(std::begin(before), std::end(before), std::begin(held));
    // The high bit means that the key is down. Both the general and the left-hand key are set, as
    // a real press would do.
    if (modifiers.find("ctrl") != std::string::npos) held[VK_CONTROL] = held[VK_LCONTROL] = 0x80;
    if (modifiers.find("shift") != std::string::npos) held[VK_SHIFT] = held[VK_LSHIFT] = 0x80;
    SetKeyboardState(held);
    auto* args = new KeyArgs(key);
    // This event belongs to the controller, so the controller is the sender. The held keys are
    // visible only during this call, and a client that asked for them later would miss them.
    if (keys_.handler) keys_.handler->Invoke(controller_, args);
    SetKeyboardState(before);
    log("key " + name + (modifiers.empty() ? "" : " " + modifiers) + " " +
        (args->handled() ? "handled" : "unhandled"));
    args->Release();
  }

public:
  // Each step runs in a task of its own, and the next is posted only when it is done. Messages
  // that the client posted in between get their turn. It is static because the view may change
  // between steps.
  static void play() {
    auto& steps = script().steps;
    if (steps.empty()) {
      if (!script().log_path.empty()) log("end");
      return;
    }
    const std::string line = steps.front();
    steps.pop_front();
    later([line] {
      View* view = current_view;
      if (!view) { // the client is making its web view anew: the step waits for it
        // Put back at the front, so the order holds, and tried again at a later turn.
        script().steps.push_front(line);
        return play();
      }
      // A step may make the client drop its web view. This reference keeps the object alive until
      // step() has returned.
      view->AddRef();
      view->step(line);
      view->Release();
      play();
    });
  }

private:
  Event<ICoreWebView2NavigationStartingEventHandler> navigation_;
  Event<ICoreWebView2NavigationStartingEventHandler> frame_navigation_;
  Event<ICoreWebView2NavigationCompletedEventHandler> completed_;
  Event<ICoreWebView2ProcessFailedEventHandler> process_failed_;
  Event<ICoreWebView2DownloadStartingEventHandler> download_;
  Event<ICoreWebView2PermissionRequestedEventHandler> permission_;
  Event<ICoreWebView2NewWindowRequestedEventHandler> new_window_;
  Event<ICoreWebView2WebMessageReceivedEventHandler> message_;
  std::string source_ = "about:blank";
  // Lives in the controller, because the client registers for keys there while the steps are
  // played here.
  Event<ICoreWebView2AcceleratorKeyPressedEventHandler>& keys_;
  // Deliberately without a reference: the controller already holds one on the view, and a second
  // in return would keep both alive for good.
  ICoreWebView2Controller* controller_; // which owns this view
};

// Owns the view through the reference from `new` and gives it up in the destructor. The client may
// hold the view on its own account after get_CoreWebView2.
class Controller final : public Object<StubICoreWebView2Controller> {
public:
  explicit Controller(HWND parent) : view_(new View(parent, keys_, this)) {}
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
      ICoreWebView2AcceleratorKeyPressedEventHandler* h, EventRegistrationToken* token) override {
    return keys_.add(h, token);
  }
  ~Controller() override { view_->Release(); }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    view_->AddRef();
    *view = view_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    log(std::string("visible ") + (visible ? "1" : "0"));
    return S_OK;
  }
  // Accepted without a log line, as sizes vary with the system and would make logs hard to
  // compare.
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT) override { return S_OK; }
  // Only noted. The view goes when its last reference is released.
  HRESULT STDMETHODCALLTYPE Close() override {
    log("closed");
    return S_OK;
  }

private:
  // Declared before view_, so that it already exists when the view's constructor takes a reference
  // to it.
  Event<ICoreWebView2AcceleratorKeyPressedEventHandler> keys_;
  View* view_;
};

class Environment final : public Object<StubICoreWebView2Environment> {
public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override {
    // Tells whether the handle was a real window when the client asked for the controller.
    log(std::string("controller ") + (IsWindow(parent) ? "in a window" : "without a window"));
    // The client may release its handler as soon as this call returns, so a reference is held
    // until the task has used it.
    done->AddRef();
    later([done, parent] {
      auto* controller = new Controller(parent);
      done->Invoke(S_OK, controller);
      // Gives up the creator's reference. A client that did not add its own in Invoke loses the
      // controller here, and the view with it.
      controller->Release();
      done->Release();
    });
    return S_OK;
  }
};

} // namespace

// The library's one entry point, exported under its plain C name so that the client can look it
// up. From here the client gets an environment, then a controller and then the view, the first two
// through callbacks at later turns of the message loop.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  auto& steps = script().steps;
  // Fails in the call itself and leaves `done` uninvoked, so the client has to check the returned
  // value. The word stays in the queue, and another attempt fails the same way.
  if (!steps.empty() && steps.front() == "absent") {
    log("absent");
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  log("environment browser=" + utf8(browser_folder) + " data=" + utf8(user_data_folder));
  done->AddRef();
  // The call succeeds and the error arrives through the handler at a later turn, with no
  // environment. This word stays in the queue too, so every further attempt ends alike.
  if (!steps.empty() && steps.front() == "broken") {
    later([done] {
      done->Invoke(E_FAIL, nullptr);
      done->Release();
    });
    return S_OK;
  }
  later([done] {
    auto* environment = new Environment;
    done->Invoke(S_OK, environment);
    environment->Release();
    done->Release();
  });
  return S_OK;
}
