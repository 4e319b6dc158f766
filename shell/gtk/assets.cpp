#include "shell/gtk/assets.hpp"

#include <string>

namespace corvane::shell::gtk {

namespace {
void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* page = static_cast<const std::string_view*>(data);
  if (g_strcmp0(webkit_uri_scheme_request_get_path(request), "/index.html") != 0) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream =
      g_memory_input_stream_new_from_data(page->data(), static_cast<gssize>(page->size()), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page->size()),
                                   "text/html; charset=utf-8");
  g_object_unref(stream);
}
} // namespace

void register_assets(WebKitWebContext* context, std::string_view offline_page) {
  auto* page = new std::string_view(offline_page); // lives as long as the process
  webkit_web_context_register_uri_scheme(context, kAssetScheme, on_request, page, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
}

} // namespace corvane::shell::gtk
