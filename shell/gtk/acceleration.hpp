// How the client's web views draw: with the CPU, without the engine's hardware
// acceleration (README, "Hardware acceleration"), and so without its DMA-BUF renderer.
#pragma once

#include <webkit2/webkit2.h>

namespace corvane::shell::gtk {

inline constexpr WebKitHardwareAccelerationPolicy kAccelerationPolicy =
    WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;

// The web context, made so that the engine draws its views as kAccelerationPolicy says.
WebKitWebContext* new_web_context(WebKitWebsiteDataManager* data);

void apply_acceleration_policy(WebKitWebView* view);

} // namespace corvane::shell::gtk
