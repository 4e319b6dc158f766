// What the backend and its web-process module (web_process.cpp) agree on. The
// module is given, when each web process starts, a GVariant of type "(ass)": the
// origins whose frames may send the bridge requests, and the bridge's answer to a
// frame that may call nothing.
#pragma once

namespace corvane::shell::gtk {

inline constexpr const char* kWebProcessDataType = "(ass)";
// The address the bridge script posts to, which the module puts on each frame's
// window, read-only, before any script runs in it.
inline constexpr const char* kEndpointProperty = "__corvaneEndpoint";
// The scheme of the bridge's addresses.
inline constexpr const char* kBridgeScheme = "corvane-ipc";
// Sent to the view, with a boolean, whenever its page comes to hold frames that may not
// call the bridge (of another origin, opaque) or no longer holds any, and with each
// document of the main frame.
inline constexpr const char* kForeignFramesMessage = "corvane-foreign-frames";
// Sent to the page, which answers with a boolean: whether its main frame holds frames.
inline constexpr const char* kHasFramesMessage = "corvane-has-frames";

} // namespace corvane::shell::gtk
