#include "shell/gtk/bridge.hpp"

#include <libsoup/soup.h>

#include <nlohmann/json.hpp>

#include <string>

namespace corvane::shell::gtk {

namespace {
constexpr std::size_t kMaxBody = 1 << 20;

// window.corvane.invoke(command, args) -> Promise of the JSON result. The fetch is
// taken before any page script runs, so a page cannot reroute its own calls. Calls
// made in one turn of the page's event loop travel together, in order, in POSTs of
// at most 256 calls or about 256 KiB; each call still gets its own answer. The
// arguments travel as the text JSON.stringify made of them, so that the client
// decodes exactly what the page wrote.
constexpr std::string_view kScript = R"js((() => {
  if (window.corvane) return;
  const post = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const queue = [];
  const send = (calls) => {
    post("corvane-ipc://localhost/", {
      method: "POST",
      body: stringify(calls.map((c) => [c.command, c.args])),
    }).then((response) => response.json()).then((answers) => {
      calls.forEach((c, i) => {
        const a = answers[i];
        if (a && "ok" in a) c.resolve(a.ok);
        else c.reject(new Error(a ? a.error : "the call was not answered"));
      });
    }, (error) => calls.forEach((c) => c.reject(error)));
  };
  const flush = () => {
    let calls = [], size = 0;
    for (const c of queue.splice(0)) {
      if (calls.length && (calls.length === 256 || size + c.args.length > 262144)) {
        send(calls);
        calls = [];
        size = 0;
      }
      calls.push(c);
      size += c.args.length + c.command.length;
    }
    if (calls.length) send(calls);
  };
  function invoke(command, args = {}) {
    return new Promise((resolve, reject) => {
      const text = stringify(args);
      if (text === undefined) throw new TypeError("arguments must be a JSON object");
      if (queue.push({ command: String(command), args: text, resolve, reject }) === 1)
        queueMicrotask(flush);
    });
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

void answer(WebKitURISchemeRequest* request, const char* origin, const std::string& text) {
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(text.size()));
  webkit_uri_scheme_response_set_content_type(response, "application/json");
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
  // [[command, arguments as JSON text], ...]
  auto calls = nlohmann::json::parse(body, nullptr, false);
  if (!calls.is_array()) return refuse(request, "not a batch of page commands");

  // An opaque origin ("null", a data: or sandboxed frame) names no page and is refused
  // by admission like any origin without a grant.
  auto caller = url::Url::parse(origin);
  static const auto opaque = url::Url::parse("about:blank");
  std::string answers = "[";
  for (const auto& call : calls) {
    if (answers.size() > 1) answers += ',';
    if (!call.is_array() || call.size() != 2 || !call[0].is_string() || !call[1].is_string()) {
      answers += R"({"error":"not a page command"})";
      continue;
    }
    CommandResult result = (*handler)(CommandCall{
        .command = call[0].get_ref<const std::string&>(),
        .args_json = call[1].get_ref<const std::string&>(),
        .caller = caller ? *caller : *opaque,
        .window_label = label ? label : "",
    });
    if (result)
      answers += "{\"ok\":" + result.value() + "}";
    else
      answers += "{\"error\":" + nlohmann::json(result.error().message).dump() + "}";
  }
  answer(request, origin, answers + "]");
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
