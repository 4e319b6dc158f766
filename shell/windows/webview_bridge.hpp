// The page-command transport on WebView2: web messages. The page's script posts
// "<id> <batch>" (shell/batch.hpp's framing) with window.chrome.webview.postMessage; the
// client answers "<id> <answers>", or "* <answer>" for every pending call of a caller
// refused before its message was read.
//
// Only the top-level document's messages reach the web view's WebMessageReceived, and
// the engine names that document (the event's Source): the caller is attested by the
// engine. Frames' messages go to their own frame objects, which the client never
// listens to, and pop-ups are web views without the handler.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::shell::windows {

struct BridgeMessage {
  std::string id; // decimal digits
  std::string_view batch;
};

// nullopt for a message that is not of the form.
std::optional<BridgeMessage> read_bridge_message(std::string_view text);

std::string_view web_view_bridge_script();

} // namespace corvane::shell::windows
