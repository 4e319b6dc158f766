#include "shell/gtk/bridge.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <string>

#include "shell/batch.hpp"

namespace corvane::shell::gtk {

namespace {
constexpr std::size_t kMaxBody = 1 << 20;

// window.corvane.invoke(command, args) -> Promise of the JSON result. Calls made in
// one turn of the page's event loop travel together, in order, in POSTs of at most
// 256 calls or about 256 KiB; each call still gets its own answer. The arguments
// travel as the text JSON.stringify made of them, so that the client decodes exactly
// what the page wrote.
//
// Everything the script relies on is taken before any page script runs, and it
// looks nothing up later on objects a page can change: no prototype method, no
// array written by index (an accessor on Array.prototype would see it) or given to
// JSON.stringify (which asks for "toJSON"), no dictionary that inherits from
// Object.prototype, no promise's "then" or "constructor": an awaited promise whose
// own "constructor" is the original Promise is read by the engine directly. The
// answers are read as text, since a promise resolved with an object (a parsed
// array) would ask that object for "then". What no script can keep from the page is
// an accessor "then" on Object.prototype, which the engine consults when fetch
// resolves with its Response; with one, calls fail rather than being answered.
constexpr std::string_view kScript = R"js((() => {
  // The web-process module puts the address on the window; without the module (it did
  // not load) calls go to the bare address, which the UI process alone checks.
  const given = window.__corvaneEndpoint;
  const endpoint = typeof given === "string" ? given : "corvane-ipc://localhost/";
  if (window.corvane) return;
  const P = Promise, Err = Error, TypeErr = TypeError, S = String;
  const call = Function.prototype.call;
  const bind = call.bind(Function.prototype.bind);
  const post = bind(fetch, window);
  const later = bind(queueMicrotask, window);
  const text = bind(call, Response.prototype.text);
  const own = bind(call, Object.prototype.hasOwnProperty);
  const define = Object.defineProperty, freeze = Object.freeze;
  const stringify = JSON.stringify, parse = JSON.parse;
  const settled = (promise) => define(promise, "constructor", { __proto__: null, value: P });
  let first = null, last = null;
  const send = async (calls, count, body) => {
    let answers;
    try {
      const response = await settled(post(endpoint,
                                          { __proto__: null, method: "POST", body }));
      answers = parse(await settled(text(response)));
    } catch (error) {
      for (let c = calls; count-- > 0; c = c.next) c.reject(error);
      return;
    }
    const all = answers !== null && typeof answers === "object" && own(answers, "error")
                ? answers : null;
    for (let c = calls, i = 0; i < count; c = c.next, ++i) {
      const a = all || (own(answers, i) ? answers[i] : null);
      if (a !== null && typeof a === "object" && own(a, "ok")) c.resolve(a.ok);
      else c.reject(new Err(a !== null && typeof a === "object" && own(a, "error")
                            ? a.error : "the call was not answered"));
    }
  };
  const flush = () => {
    let c = first;
    first = last = null;
    while (c) {
      const calls = c;
      let count = 0, size = 0, body = "[";
      while (c && (count === 0 || (count < 256 && size + c.args.length <= 262144))) {
        if (count) body += ",";
        body += "[" + stringify(c.command) + "," + stringify(c.args) + "]";
        size += c.args.length + c.command.length;
        ++count;
        c = c.next;
      }
      send(calls, count, body + "]");
    }
  };
  function invoke(command, args = {}) {
    return new P((resolve, reject) => {
      const text = stringify(args);
      if (text === undefined) throw new TypeErr("arguments must be a JSON object");
      const c = { command: S(command), args: text, resolve, reject, next: null };
      if (last) last.next = c;
      else {
        first = c;
        later(flush);
      }
      last = c;
    });
  }
  define(window, "corvane", {
    __proto__: null,
    value: freeze({ invoke }),
    enumerable: false, configurable: false, writable: false,
  });
})();)js";
static_assert(kScript.find(kEndpointProperty) != std::string_view::npos);

// Reads at most kMaxBody bytes; a longer body is refused without reading the rest.
bool read_body(WebKitURISchemeRequest* request, std::string& body) {
  g_autoptr(GInputStream) stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return true; // an empty body
  char buf[4096];
  for (;;) {
    const std::size_t room = kMaxBody + 1 - body.size();
    gssize n = g_input_stream_read(stream, buf, std::min(sizeof buf, room), nullptr, nullptr);
    if (n < 0) return false;
    if (n == 0) return true;
    body.append(buf, static_cast<std::size_t>(n));
    if (body.size() > kMaxBody) return false;
  }
}

void refuse(WebKitURISchemeRequest* request, std::string_view why) {
  g_autoptr(GError) error = g_error_new(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "%.*s",
                                        static_cast<int>(why.size()), why.data());
  webkit_uri_scheme_request_finish_error(request, error);
}

void answer(WebKitURISchemeRequest* request, const char* origin, const std::string& text) {
  g_autoptr(GBytes) bytes = g_bytes_new(text.data(), text.size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(text.size()));
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin);
  webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* handlers = static_cast<const BridgeHandlers*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  if (g_strcmp0(method, "POST") != 0 || !origin) return refuse(request, shell::kNotAPageCommand);

  // The label comes from the view the engine names, never from the request. An
  // opaque origin ("null", a data: or sandboxed frame) names no page and is refused
  // like any origin without a grant.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* label =
      view ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), kWindowLabelKey)) : nullptr;
  static const auto opaque = url::Url::parse("about:blank");
  auto parsed = url::Url::parse(origin);
  const url::Url& caller = parsed ? *parsed : *opaque;
  const std::string_view window_label = label ? label : "";
  // Before a byte of the body is read.
  if (handlers->check) {
    if (auto admitted = handlers->check(caller, window_label); !admitted)
      return answer(request, origin, shell::answer_all(admitted.error().message));
  }

  std::string body;
  if (!read_body(request, body)) return refuse(request, "the arguments could not be read");
  auto calls = shell::read_batch(body);
  if (!calls) return refuse(request, "not a batch of page commands");
  answer(request, origin,
         shell::answer_batch(*calls, [&](std::string_view command, std::string_view args) {
           return (*handlers->run)(CommandCall{
               .command = command,
               .args_json = args,
               .caller = caller,
               .window_label = window_label,
           });
         }));
}
} // namespace

void register_bridge(WebKitWebContext* context, const BridgeHandlers* handlers) {
  webkit_web_context_register_uri_scheme(context, kBridgeScheme, on_request,
                                         const_cast<BridgeHandlers*>(handlers), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kBridgeScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kBridgeScheme);
}

std::string_view bridge_script() {
  return kScript;
}

} // namespace corvane::shell::gtk
