// The asset origin: the client's own pages, served from memory under a custom scheme,
// and the offline card shown in a window whose service cannot be reached.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "shell/runtime.hpp"

namespace corvane::shell::gtk {

// The offline page is served as "/index.html" and kept for show_offline_card.
void register_assets(WebKitWebContext* context, std::string_view offline_page);

// Shows the offline page in `view` as the error content of the failed load of
// `failed_uri`: the view keeps that address, so a reload tries it again. The card
// has an opaque origin, neither the service's nor the asset origin, so that no
// page command is admitted from it. False when the view's context serves no assets.
bool show_offline_card(WebKitWebView* view, const char* failed_uri);

} // namespace corvane::shell::gtk
