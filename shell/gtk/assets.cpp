#include "shell/gtk/assets.hpp"

#include <string>

namespace corvane::shell::gtk {

namespace {
constexpr const char* kOfflinePageKey = "corvane-offline-page";

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* page = static_cast<const std::string*>(data);
  if (g_strcmp0(webkit_uri_scheme_request_get_path(request), "/index.html") != 0) {
    g_autoptr(GError) error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  g_autoptr(GInputStream) stream =
      g_memory_input_stream_new_from_data(page->data(), static_cast<gssize>(page->size()), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page->size()),
                                   "text/html; charset=utf-8");
}
} // namespace

void register_assets(WebKitWebContext* context, std::string_view offline_page) {
  // The scheme's handler owns the page; the context drops the handler only when it
  // goes itself.
  auto* page = new std::string(offline_page);
  webkit_web_context_register_uri_scheme(context, kAssetScheme.data(), on_request, page,
                                         [](gpointer p) { delete static_cast<std::string*>(p); });
  g_object_set_data(G_OBJECT(context), kOfflinePageKey, page);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme.data());
}

// Without a base address the engine gives the content about:blank's place: a
// document of a new opaque origin, whose calls carry "Origin: null". Given the
// failed address as its base, the card would be a page of the service; given the
// asset origin, a built-in page. The card needs neither: its one script only leaves.
bool show_offline_card(WebKitWebView* view, const char* failed_uri) {
  const auto* page = static_cast<const std::string*>(
      g_object_get_data(G_OBJECT(webkit_web_view_get_context(view)), kOfflinePageKey));
  if (!page) return false;
  webkit_web_view_load_alternate_html(view, page->c_str(), failed_uri, nullptr);
  return true;
}

} // namespace corvane::shell::gtk
