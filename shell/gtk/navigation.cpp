#include "shell/gtk/navigation.hpp"

#include <string>
#include <string_view>

#include "shell/gtk/popup.hpp"

namespace corvane::shell::gtk {

namespace {
// WebKit's error code for a load stopped by a content filter.
constexpr int kBlockedByContentFilter = 104;

bool decide(const WindowOptions* options, const char* uri) {
  auto url = url::Url::parse(uri ? uri : "");
  return url && (!options->on_navigation || options->on_navigation(*url));
}

// Schemes that iframes load too are decided when the main frame's response arrives.
// The rest (mailto:, tel:, the client's own schemes, unknown ones) are decided here.
bool decided_at_response(std::string_view uri) {
  for (std::string_view scheme : {"http:", "https:", "data:", "blob:", "about:"})
    if (uri.substr(0, scheme.size()) == scheme) return true;
  return false;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  const auto* options = static_cast<const WindowOptions*>(data);
  switch (type) {
  case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
    // The request continues to "create", where the new-window callback decides.
    webkit_policy_decision_use(decision);
    return TRUE;
  case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The callback hands the address on where its verdict says so.
    if (decided_at_response(uri ? uri : "") || decide(options, uri))
      webkit_policy_decision_use(decision);
    else
      webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision))
      return FALSE; // an iframe's document or a subresource: the page's business
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
    if (decide(options, webkit_uri_response_get_uri(response))) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  default:
    return FALSE;
  }
}

// A top-frame load the filter stopped before sending it: the callback decides what
// else happens (opening it externally, or nothing). The page stays as it was.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer data) {
  if (error->domain != WEBKIT_POLICY_ERROR || error->code != kBlockedByContentFilter) return FALSE;
  decide(static_cast<const WindowOptions*>(data), uri);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  const auto* options = static_cast<const WindowOptions*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A request without an address is the blank page; one that does not parse is denied.
  auto url = url::Url::parse(uri && *uri ? uri : "about:blank");
  if (!url || !options->on_new_window || !options->on_new_window(*url)) return nullptr;
  return open_popup(view);
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Block every top-frame document that a page of the service would load, then let the
// listed addresses through. The engine gives a pop-up its opener's filter, and a
// provider's pop-up moves through hosts of its own: the block applies only while the
// frame shows a page of the service (the first filter) and leaves the pop-up alone.
std::string filter_rules(const std::vector<std::string>& filters) {
  const std::string top_document =
      R"("resource-type": ["document"], "load-context": ["top-frame"])";
  std::string rules = R"([{"trigger": {"url-filter": ".*", "if-frame-url": [)" +
                      json_string(filters.front()) + "], " + top_document +
                      R"(}, "action": {"type": "block"}})";
  for (const auto& f : filters)
    rules += R"(, {"trigger": {"url-filter": )" + json_string(f) +
             R"(, "url-filter-is-case-sensitive": true, )" + top_document +
             R"(}, "action": {"type": "ignore-previous-rules"}})";
  return rules + "]";
}

// A compiled filter is kept in the store under a name made from its rules, so that a
// later start loads it instead of compiling it again (≈10 ms), and a build with other
// rules never picks up a stale one.
struct FilterJob {
  WebKitUserContentFilterStore* store;
  WebKitUserContentManager* content;
  std::string identifier;
  std::string rules;
  std::function<void()> ready;

  void finish(WebKitUserContentFilter* filter) {
    if (filter) {
      webkit_user_content_manager_add_filter(content, filter);
      webkit_user_content_filter_unref(filter);
    }
    ready();
    g_object_unref(content);
    g_object_unref(store);
    delete this;
  }
};

void on_filter_saved(GObject* store, GAsyncResult* result, gpointer data) {
  static_cast<FilterJob*>(data)->finish(webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr));
}

void on_filter_loaded(GObject* store, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<FilterJob*>(data);
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr);
  if (filter) return job->finish(filter);
  g_autoptr(GBytes) bytes = g_bytes_new(job->rules.data(), job->rules.size());
  webkit_user_content_filter_store_save(job->store, job->identifier.c_str(), bytes, nullptr,
                                        on_filter_saved, job);
}
} // namespace

void connect_navigation(WebKitWebView* view, const WindowOptions* options) {
  auto* data = const_cast<WindowOptions*>(options);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), data);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), data);
  g_signal_connect(view, "create", G_CALLBACK(on_create), data);
}

void install_top_frame_filter(WebKitUserContentManager* content, const WindowOptions& options,
                              const char* store_path, std::function<void()> ready) {
  if (options.top_frame_filters.empty()) return ready();
  std::string rules = filter_rules(options.top_frame_filters);
  g_autofree char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, rules.c_str(), -1);
  auto* job = new FilterJob{webkit_user_content_filter_store_new(store_path),
                            WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content)),
                            std::string("top-frame-") + digest, std::move(rules), std::move(ready)};
  webkit_user_content_filter_store_load(job->store, job->identifier.c_str(), nullptr,
                                        on_filter_loaded, job);
}

} // namespace corvane::shell::gtk
