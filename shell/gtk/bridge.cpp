#include "shell/gtk/bridge.hpp"

#include <libsoup/soup.h>

#include <string>

namespace corvane::shell::gtk {

namespace {
constexpr std::size_t kMaxBody = 1 << 20;

// window.corvane.invoke(command, args) -> Promise of the JSON result. The fetch is
// taken before any page script runs, so a page cannot reroute its own calls.
constexpr std::string_view kScript = R"js((() => {
  if (window.corvane) return;
  const post = window.fetch.bind(window);
  const stringify = JSON.stringify;
  async function invoke(command, args = {}) {
    const response = await post("corvane-ipc://localhost/" + encodeURIComponent(command), {
      method: "POST",
      body: stringify(args),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(text);
    return JSON.parse(text);
  }
  Object.defineProperty(window, "corvane", {
    value: Object.freeze({ invoke }),
    enumerable: false, configurable: false, writable: false,
  });
})();)js";

bool read_body(WebKitURISchemeRequest* request, std::string& body) {
  g_autoptr(GInputStream) stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return true; // an empty body
  char buf[4096];
  for (;;) {
    gssize n = g_input_stream_read(stream, buf, sizeof buf, nullptr, nullptr);
    if (n < 0) return false;
    if (n == 0) break;
    body.append(buf, static_cast<std::size_t>(n));
    if (body.size() > kMaxBody) return false;
  }
  return true;
}

void refuse(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void answer(WebKitURISchemeRequest* request, const char* origin, int status,
            const std::string& text) {
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(text.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin);
  webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* handler = static_cast<const CommandHandler*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  if (g_strcmp0(method, "POST") != 0 || !origin) return refuse(request, "not a page command");

  // The label comes from the view the engine names, never from the request.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* label =
      view ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), kWindowLabelKey)) : nullptr;

  std::string body;
  if (!read_body(request, body)) return refuse(request, "the arguments could not be read");

  std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  g_autofree char* command = g_uri_unescape_string(std::string(path).c_str(), nullptr);

  // An opaque origin ("null", a data: or sandboxed frame) names no page and is refused
  // by admission like any origin without a grant.
  auto caller = url::Url::parse(origin);
  static const auto opaque = url::Url::parse("about:blank");
  CommandResult result = (*handler)(CommandCall{
      .command = command ? command : "",
      .args_json = body,
      .caller = caller ? *caller : *opaque,
      .window_label = label ? label : "",
  });
  if (result)
    answer(request, origin, 200, result.value());
  else
    answer(request, origin, 400, result.error().message);
}
} // namespace

void register_bridge(WebKitWebContext* context, const CommandHandler* handler) {
  webkit_web_context_register_uri_scheme(context, kBridgeScheme, on_request,
                                         const_cast<CommandHandler*>(handler), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kBridgeScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kBridgeScheme);
}

std::string_view bridge_script() {
  return kScript;
}

} // namespace corvane::shell::gtk
