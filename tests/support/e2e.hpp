// Helpers for tests that drive the real backend under Xvfb.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "shell/builder.hpp"
#include "shell/gtk/options.hpp"
#include "shell/runtime.hpp"

namespace corvane::test {

// The GTK backend with this build's configuration and assets.
shell::RuntimeFactory gtk_factory();
// This build's backend options, which a test may change before it starts the client.
shell::gtk::Options gtk_options();

// Runs the GLib main context until `done` or the deadline.
bool pump_until(const std::function<bool()>& done, int timeout_ms = 20000);
void pump_for(int ms);

GtkWindow* toplevel_titled(const char* title);
WebKitWebView* view_of(GtkWindow* window);
bool page_loaded(WebKitWebView* view, const char* page_title);

// Runs `script` as the body of an async function in the page's main frame and
// returns its result as JSON, or nullopt when it threw or timed out.
std::optional<std::string> run_js(WebKitWebView* view, const std::string& script);

// The client as start-up builds it, on the real backend: facilities, page-command
// dispatcher, set-up run, the first page loaded. Pump the loop with pump_until.
class GtkClient {
public:
  using Intercept = std::function<shell::CommandResult(const shell::CommandCall&,
                                                       const shell::CommandHandler& dispatch)>;
  // nullptr (after a failed assertion) when a step fails. `intercept` sees every
  // page command before the dispatcher. Started once the first page, titled
  // `first_page_title`, has loaded, on a backend with `backend` (gtk_options()).
  static std::unique_ptr<GtkClient> start(Intercept intercept = {},
                                          const char* first_page_title = "Home",
                                          std::optional<shell::gtk::Options> backend = {});

  shell::Application& app() { return built_->app(); }
  std::shared_ptr<shell::Window> main() { return app().get_window("main"); }
  WebKitWebView* view() const { return view_; }
  // Loads a page of the service in the main window and waits until it has loaded.
  bool open(const std::string& path, const char* page_title);

private:
  std::optional<shell::Built> built_;
  WebKitWebView* view_ = nullptr;
};

} // namespace corvane::test
