// Pop-up windows: opened for an allowed new-window request, not tracked, no label.
#pragma once

#include <webkit2/webkit2.h>

namespace corvane::shell::gtk {

// A web view related to `opener` in a window of its own; the engine loads the
// requested address into it once it is returned from "create".
GtkWidget* open_popup(WebKitWebView* opener);

} // namespace corvane::shell::gtk
