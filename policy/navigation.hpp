// What the main window does with the verdicts, and the two operations that bring it
// to the front.
#pragma once

#include <functional>

#include "base/names.hpp"
#include "shell/application.hpp"
#include "shell/window.hpp"
#include "url/url.hpp"

namespace corvane::policy {

// Unminimise, show, focus; each request is made even when the one before failed.
void show_main_window(const shell::Application& app);
// Navigate, then as show_main_window. Callers pass a URL they have already tested.
void route_main_window(const shell::Application& app, const url::Url& url);

// Hands an address to the system's handler for its scheme (the opening facility).
using OpenExternally = std::function<void(const url::Url&)>;

// The main window's callbacks; each owns a handle and a copy of the production origin.
shell::UrlDecision navigation_callback(shell::Application app, url::Url production_origin,
                                       OpenExternally open_externally);
shell::UrlDecision new_window_callback(shell::Application app, url::Url production_origin,
                                       OpenExternally open_externally);

} // namespace corvane::policy
