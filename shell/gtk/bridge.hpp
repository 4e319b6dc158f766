// The page-command transport: page script POSTs to a custom scheme; the engine
// attests the calling frame's origin (the Origin header) and the web view.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "shell/facility.hpp"
#include "shell/gtk/web_process.hpp"

namespace corvane::shell::gtk {

// Set on every web view the client creates itself; pop-ups carry none.
inline constexpr const char* kWindowLabelKey = "corvane-window-label";

struct BridgeHandlers {
  const CommandHandler* run;
  CallerCheck check; // empty: every caller's calls are read
};

// `handlers` must outlive the context.
void register_bridge(WebKitWebContext* context, const BridgeHandlers* handlers);

// The page side, added to every page before the facilities' scripts.
std::string_view bridge_script();

} // namespace corvane::shell::gtk
