// Routes the web view's navigation and new-window requests to the window's callbacks.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/window.hpp"

namespace corvane::shell::gtk {

// `options` must outlive the view's signals.
void connect_navigation(WebKitWebView* view, const WindowOptions* options);

}  // namespace corvane::shell::gtk
