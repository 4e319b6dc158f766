// Routes the web view's navigation and new-window requests to the window's callbacks.
//
// The engine's navigation decisions fire for iframes as well as for the main frame
// and carry no main-frame test, so the main document is decided in four places:
// - schemes that iframes do not load (mailto:, tel:, the client's own) at the navigation
//   action;
// - other top-frame loads that the window's filters do not pass are stopped by a
//   content filter before their request is sent, and reported through load-failed;
// - every main-frame document's response, the exact backstop;
// - about: documents, which have no response: refused at the navigation action when
//   the page holds no frames (the web-process module answers), else once the main
//   frame has committed one.
// Iframes are left to the page: they are never handed to the callbacks. Nothing is
// handed on for a navigation made without a user gesture by a frame or a pop-up of
// another origin than the main document's (or of unknown origin). A page of the service that cannot
// be reached is replaced by the offline card, under the page's address.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "shell/window.hpp"

namespace corvane::shell::gtk {

// `options` must outlive the view's signals.
void connect_navigation(WebKitWebView* view, const WindowOptions* options);

// Compiles the options' top-frame filters into `content` and then calls `ready`,
// also when there is nothing to compile or compiling failed (the response check
// still holds then).
void install_top_frame_filter(WebKitUserContentManager* content, const WindowOptions& options,
                              const char* store_path, std::function<void()> ready);

} // namespace corvane::shell::gtk
