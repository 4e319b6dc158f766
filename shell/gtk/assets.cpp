#include "shell/gtk/assets.hpp"

namespace corvane::shell::gtk {

namespace {
void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* page = static_cast<GBytes*>(data);
  if (g_strcmp0(webkit_uri_scheme_request_get_path(request), "/index.html") != 0) {
    g_autoptr(GError) error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(page);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(page)),
                                   "text/html; charset=utf-8");
}
} // namespace

void register_assets(WebKitWebContext* context, std::string_view offline_page) {
  // A view of the page, not a copy; the context drops it when it is finalised.
  GBytes* page = g_bytes_new_static(offline_page.data(), offline_page.size());
  webkit_web_context_register_uri_scheme(
      context, kAssetScheme.data(), on_request, page,
      [](gpointer bytes) { g_bytes_unref(static_cast<GBytes*>(bytes)); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme.data());
}

} // namespace corvane::shell::gtk
