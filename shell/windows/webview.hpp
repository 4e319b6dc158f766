// The window's web view on WebView2. WebView2Loader.dll, shipped beside the executable,
// is loaded at run time (its static form is MSVC's); it finds the installed Edge
// WebView2 Runtime. The environment and the controller are made once, asynchronously,
// on the loop thread's single-threaded apartment; navigations asked for before then
// wait for the controller.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "shell/facility.hpp"
#include "shell/window.hpp"
#include "shell/windows/content_view.hpp"

namespace corvane::shell::windows {

struct WebViewHost {
  // %LOCALAPPDATA%\<app id>\WebView2: the engine's default, beside the executable, is
  // not writable in Program Files.
  std::filesystem::path user_data_folder;
  // Whether a caller may call at all (asked before its message is read), then one call.
  std::function<Result<void>(const url::Url& caller, std::string_view label)> admit;
  std::function<CommandResult(const CommandCall& call)> run;
  // The engine failed after creation had begun: the process cannot go on.
  std::function<void(const std::string& error)> on_failure;
  // A main-frame navigation has finished, loaded or given up.
  std::function<void()> on_page_loaded;
  // The offline card, shown in place of a service page that cannot be reached.
  std::string_view offline_page;
};

// The message that names what is missing and where to get it.
std::string missing_runtime_message();

// Starts the web view's creation in `area`; fails at once when the loader or the
// runtime is missing.
Result<std::unique_ptr<ContentView>> create_web_view(HWND area, const WindowOptions& options,
                                                     const std::vector<PageScript>& scripts,
                                                     WebViewHost host);

// The web view's data folder for an application identifier.
Result<std::filesystem::path> web_view_data_folder(std::string_view app_id);

} // namespace corvane::shell::windows
