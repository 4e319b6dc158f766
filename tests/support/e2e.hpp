// Helpers for tests that drive the real backend under Xvfb.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "shell/runtime.hpp"

namespace corvane::test {

// The GTK backend with this build's configuration and assets.
shell::RuntimeFactory gtk_factory();

// Runs the GLib main context until `done` or the deadline.
bool pump_until(const std::function<bool()>& done, int timeout_ms = 20000);
void pump_for(int ms);

GtkWindow* toplevel_titled(const char* title);
WebKitWebView* view_of(GtkWindow* window);
bool page_loaded(WebKitWebView* view, const char* page_title);

// Runs `script` as the body of an async function in the page's main frame and
// returns its result as JSON, or nullopt when it threw or timed out.
std::optional<std::string> run_js(WebKitWebView* view, const std::string& script);

}  // namespace corvane::test
