// The main window's keyboard shortcuts: F5 and Ctrl+R reload the page, Ctrl+Q quits.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/window.hpp"

namespace corvane::shell::gtk {

// `options` outlives the window.
void connect_shortcuts(GtkWidget* window, WebKitWebView* view, const WindowOptions* options);

} // namespace corvane::shell::gtk
