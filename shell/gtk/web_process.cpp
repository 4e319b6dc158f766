// Loaded by the engine into the web processes of the client's windows, where it sees
// each request before it leaves the page and each frame's window before its scripts.
//
// The engine takes the credentials out of a redirect's target before the UI process
// hears of the redirect (its navigation action, the content filter and the response
// all see the address without them) and sends the request as it is; only here,
// before the redirected request leaves, is the redirect's own Location still to be
// read.
//
// The engine copies a request's whole body into the UI process before the bridge's
// handler can look at its caller, and tells this module neither the frame nor the
// Origin of a request to the bridge's scheme. So each frame whose address may call
// gets the bridge's address with a secret of this process in it, and every other
// bridge request is stopped here: a frame of another origin can read neither the
// address nor the secret. The other frames get an address that answers the bridge's
// refusal inside the page.
//
// The engine does not tell the UI process which frame started a navigation, nor for
// which frame an about: address is. The frames that may not call are the ones whose
// navigations of the top frame are not the page's own: the view is told whether its
// page holds any, before any of them runs a script. And a navigation to an about:
// address in a page without frames can only be its main frame's: the view asks.
#include <sys/random.h>

#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "shell/gtk/web_process.hpp"
#include "url/url.hpp"

namespace {

using corvane::url::Url;

struct Bridge {
  std::vector<Url> callers; // the origins whose frames may call
  std::string endpoint;     // corvane-ipc://localhost/<secret>
  std::string refusal;      // a data: address
  std::string prefix;       // "corvane-ipc:"
};
Bridge* bridge = nullptr; // made once, when the process starts

bool has_credentials(const Url& url) {
  return !url.username().empty() || !url.password().empty();
}

// An address with credentials is never loaded, so a redirect to one is refused
// before its request is sent.
bool to_credentials(WebKitURIResponse* redirect) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(redirect);
  const char* location = headers ? soup_message_headers_get_one(headers, "Location") : nullptr;
  auto from = Url::parse(webkit_uri_response_get_uri(redirect));
  if (!location || !from) return false;
  auto to = Url::parse(location, &*from);
  return to && has_credentials(*to);
}

// Returning TRUE cancels the load.
gboolean on_send_request(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse* redirect,
                         gpointer) {
  const char* uri = webkit_uri_request_get_uri(request);
  if (uri && g_str_has_prefix(uri, bridge->prefix.c_str()) && bridge->endpoint != uri) return TRUE;
  return redirect && to_credentials(redirect);
}

// The frame's origin, not its address: a sandboxed frame (the sandbox attribute, or a
// document served with a sandbox policy) at an address of the service has an opaque
// origin, and a srcdoc or blob: frame has its maker's. Read before any script of the
// page has run in the frame, so no page has touched the getter; an opaque origin
// reads "null", which parses as no URL.
bool may_call(JSCContext* context) {
  g_autoptr(JSCValue) origin = jsc_context_evaluate(context, "self.origin", -1);
  if (!origin || !jsc_value_is_string(origin)) return false;
  g_autofree char* text = jsc_value_to_string(origin);
  auto url = Url::parse(text);
  if (!url) return false;
  for (const Url& caller : bridge->callers)
    if (corvane::url::is_same_tuple(*url, caller)) return true;
  return false;
}

// The page's frames, other than the main one, that may not call, by their ids. The
// view hears whenever there come to be some or there are none left, and afresh with
// each document of the main frame, whose frames went with the last.
struct Foreign {
  WebKitWebPage* page;
  std::set<guint64> frames;
  std::set<guint64> watched; // till they go
  GWeakRef main;             // the main frame, as its last document was made

  ~Foreign() { g_weak_ref_clear(&main); }

  static Foreign& of(WebKitWebPage* page) {
    constexpr const char* kKey = "corvane-foreign-frames";
    auto* foreign = static_cast<Foreign*>(g_object_get_data(G_OBJECT(page), kKey));
    if (!foreign) {
      foreign = new Foreign{page, {}, {}, {}};
      g_weak_ref_init(&foreign->main, nullptr);
      g_object_set_data_full(G_OBJECT(page), kKey, foreign,
                             [](gpointer p) { delete static_cast<Foreign*>(p); });
    }
    return *foreign;
  }

  void set(guint64 frame, bool foreign) {
    const bool before = !frames.empty();
    if (foreign)
      frames.insert(frame);
    else
      frames.erase(frame);
    if (before == frames.empty()) tell();
  }

  void tell() {
    webkit_web_page_send_message_to_view(
        page,
        webkit_user_message_new(corvane::shell::gtk::kForeignFramesMessage,
                                g_variant_new_boolean(!frames.empty())),
        nullptr, nullptr, nullptr);
  }
};

// A frame that goes away (its document with it) started its last navigation already.
struct Watch {
  GWeakRef page;
  guint64 frame;
};

void on_frame_gone(gpointer data, GObject*) {
  auto* watch = static_cast<Watch*>(data);
  if (auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&watch->page))) {
    Foreign& foreign = Foreign::of(page);
    foreign.watched.erase(watch->frame);
    foreign.set(watch->frame, false);
    g_object_unref(page);
  }
  g_weak_ref_clear(&watch->page);
  delete watch;
}

void count_frame(WebKitWebPage* page, WebKitFrame* frame, bool may) {
  Foreign& foreign = Foreign::of(page);
  if (webkit_frame_is_main_frame(frame)) {
    g_weak_ref_set(&foreign.main, frame);
    foreign.frames.clear();
    return foreign.tell();
  }
  const guint64 id = webkit_frame_get_id(frame);
  if (!may && foreign.watched.insert(id).second) {
    auto* watch = new Watch{{}, id};
    g_weak_ref_init(&watch->page, page);
    g_object_weak_ref(G_OBJECT(frame), on_frame_gone, watch);
  }
  foreign.set(id, !may);
}

// Asked while the view holds a navigation to an about: address, which the engine does
// not say is for which frame: whether the main frame holds any frames by now (the
// navigation was asked for before this question, so a frame it is for exists).
gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  using corvane::shell::gtk::kHasFramesMessage;
  if (g_strcmp0(webkit_user_message_get_name(message), kHasFramesMessage) != 0) return FALSE;
  // A world of this module's own, whose window no page script reaches.
  static WebKitScriptWorld* own = webkit_script_world_new();
  g_autoptr(WebKitFrame) main = static_cast<WebKitFrame*>(g_weak_ref_get(&Foreign::of(page).main));
  g_autoptr(JSCContext) context =
      main ? webkit_frame_get_js_context_for_script_world(main, own) : nullptr;
  g_autoptr(JSCValue) count =
      context ? jsc_context_evaluate(context, "window.frames.length", -1) : nullptr;
  const bool any = !count || !jsc_value_is_number(count) || jsc_value_to_int32(count) != 0;
  webkit_user_message_send_reply(
      message, webkit_user_message_new(kHasFramesMessage, g_variant_new_boolean(any)));
  return TRUE;
}

void on_window_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                       gpointer) {
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  g_autoptr(JSCValue) window = jsc_context_get_global_object(context);
  const bool may = may_call(context);
  count_frame(page, frame, may);
  const std::string& address = may ? bridge->endpoint : bridge->refusal;
  g_autoptr(JSCValue) value = jsc_value_new_string(context, address.c_str());
  jsc_value_object_define_property_data(window, corvane::shell::gtk::kEndpointProperty,
                                        JSC_VALUE_PROPERTY_CONFIGURABLE, value);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

std::string secret() {
  unsigned char bytes[16];
  if (getrandom(bytes, sizeof bytes, 0) != sizeof bytes) g_error("no random bytes for the bridge");
  std::string hex;
  for (unsigned char b : bytes) {
    hex += "0123456789abcdef"[b >> 4];
    hex += "0123456789abcdef"[b & 15];
  }
  return hex;
}

} // namespace

extern "C" G_MODULE_EXPORT void
webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension, GVariant* data) {
  using namespace corvane::shell::gtk;
  bridge = new Bridge{};
  const std::string scheme = kBridgeScheme;
  bridge->prefix = scheme + ":";
  bridge->endpoint = scheme + "://localhost/" + secret();
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE(kWebProcessDataType)))
    g_error("the backend gives every web process the bridge's data");
  g_autoptr(GVariantIter) origins = nullptr;
  const char* refusal = nullptr;
  g_variant_get(data, "(as&s)", &origins, &refusal);
  for (const char* origin; g_variant_iter_next(origins, "&s", &origin);)
    if (auto url = Url::parse(origin)) bridge->callers.push_back(std::move(*url));
  g_autofree char* encoded =
      g_base64_encode(reinterpret_cast<const guchar*>(refusal), std::strlen(refusal));
  bridge->refusal = std::string("data:application/json;base64,") + encoded;

  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_cleared), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
