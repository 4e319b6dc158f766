// Loaded by the engine into the web processes of the client's windows. The engine
// takes the credentials out of a redirect's target before the UI process hears of
// the redirect (its navigation action, the content filter and the response all see
// the address without them) and sends the request as it is; only here, before the
// redirected request leaves, is the redirect's own Location still to be read.
#include <webkit2/webkit-web-extension.h>

#include "url/url.hpp"

namespace {

bool has_credentials(const corvane::url::Url& url) {
  return !url.username().empty() || !url.password().empty();
}

// An address with credentials is never loaded, so a redirect to one is refused
// before its request is sent. Returning TRUE cancels the load.
gboolean on_send_request(WebKitWebPage*, WebKitURIRequest*, WebKitURIResponse* redirect, gpointer) {
  if (!redirect) return FALSE;
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(redirect);
  const char* location = headers ? soup_message_headers_get_one(headers, "Location") : nullptr;
  auto from = corvane::url::Url::parse(webkit_uri_response_get_uri(redirect));
  if (!location || !from) return FALSE;
  auto to = corvane::url::Url::parse(location, &*from);
  return to && has_credentials(*to);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
