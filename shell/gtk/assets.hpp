// The asset origin: the client's own pages, served from memory under a custom scheme.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "shell/runtime.hpp"

namespace corvane::shell::gtk {

// `offline_page` must outlive the context; it is served as "/index.html".
void register_assets(WebKitWebContext* context, std::string_view offline_page);

} // namespace corvane::shell::gtk
