// What the main window does with an address its web view is about to open.
#pragma once

#include "url/url.hpp"

namespace corvane::policy {

enum class Verdict {
  in_app,   // load it in the main window
  pop_up,   // let the web view open it in a pop-up window of its own
  external, // hand it to the system's default handler
  blocked,  // do nothing with it
};

enum class RequestKind {
  navigation,         // the main window loads the address in place
  new_window_request, // a page asks for a new window (link target or script)
};

// Does `url` belong to the production origin? Scheme, host and effective port
// decide; path, query and fragment do not. Credentials always answer no.
bool same_origin(const url::Url& production_origin, const url::Url& url);

// Never fails: a scheme we do not know of is blocked.
Verdict classify(const url::Url& production_origin, const url::Url& url, RequestKind kind);

} // namespace corvane::policy
