#include "shell/gtk/navigation.hpp"

#include <nlohmann/json.hpp>

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "shell/gtk/assets.hpp"
#include "shell/gtk/popup.hpp"
#include "shell/gtk/web_process.hpp"

namespace corvane::shell::gtk {

namespace {
// WebKit's error code for a load stopped by a content filter.
constexpr int kBlockedByContentFilter = 104;
constexpr const char* kRecentKey = "corvane-navigation-recent";
// Enough for the actions between a main-frame action and its load's outcome, also
// on a page whose iframes navigate meanwhile.
constexpr std::size_t kRecentActions = 32;

// The engine says which frame loads only once the load has started or failed, and
// who started a navigation only in the navigation action, so the action's facts are
// kept until the main frame's load says whether they were its own.
struct Action {
  std::string uri;
  bool may_hand_on; // made with a user gesture, or by the main document (as far as is known)
  bool redirect;
};

struct Recent {
  std::deque<Action> actions;
  std::optional<Action> redirect; // the last one since the main frame's load started
  std::optional<Action> started;  // the one that started the main frame's load
  // Whether anything but the main document could have started a navigation of it:
  // a frame that may not call the bridge (the web-process module tells), a pop-up.
  bool foreign_frames = false;
  int popups = 0;
  std::string document;     // the main frame's last document that was not about:
  std::string before;       // the document when the main frame's load started
  bool provisional = false; // the main frame's load has started, not yet committed
};

Recent& recent_of(WebKitWebView* view) {
  auto* recent = static_cast<Recent*>(g_object_get_data(G_OBJECT(view), kRecentKey));
  if (!recent) {
    recent = new Recent;
    g_object_set_data_full(G_OBJECT(view), kRecentKey, recent,
                           [](gpointer p) { delete static_cast<Recent*>(p); });
  }
  return *recent;
}

bool decide(const WindowOptions* options, const char* uri) {
  auto url = url::Url::parse(uri ? uri : "");
  return url && (!options->on_navigation || options->on_navigation(*url));
}

bool has_scheme(std::string_view uri, std::initializer_list<std::string_view> schemes) {
  for (std::string_view scheme : schemes)
    if (uri.substr(0, scheme.size()) == scheme) return true;
  return false;
}

// Schemes that iframes load too are decided when the main frame's response arrives
// (about: when its load starts). The rest (mailto:, tel:, the client's own schemes,
// unknown ones) are decided here.
bool decided_later(std::string_view uri) {
  return has_scheme(uri, {"http:", "https:", "data:", "blob:", "about:"});
}

// The engine's Referer is the initiating document's address, or its origin, or
// nothing (a referrer policy, plain http from https, a non-http target); a page cannot
// forge another's. Without one, the navigation is the main document's own when
// nothing else in reach could have started it: the main document's frames that may
// not call and its pop-ups are all that can navigate it besides itself (the service's
// own frames are the service's). The engine itself stops frames of other sites that
// the user never used from navigating the top frame.
bool started_by_main_document(WebKitWebView* view, WebKitURIRequest* request,
                              const Recent& recent) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* referer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  if (!referer) return !recent.foreign_frames && recent.popups == 0;
  const char* current = webkit_web_view_get_uri(view);
  auto from = url::Url::parse(referer);
  auto main = url::Url::parse(current ? current : "");
  return from && main && url::is_same_origin(*from, *main);
}

bool passes_filters(const WindowOptions* options, const char* uri) {
  for (const auto& filter : options->top_frame_filters) {
    g_autoptr(GRegex) regex =
        g_regex_new(filter.c_str(), G_REGEX_OPTIMIZE, GRegexMatchFlags{}, nullptr);
    if (regex && g_regex_match(regex, uri, GRegexMatchFlags{}, nullptr)) return true;
  }
  return false;
}

// The engine replaces the page with an about: document as soon as its navigation is
// allowed, and does not say for which frame it is. The page is asked whether it holds
// frames: without any, it can only be the main frame's, and is refused before the page
// is left; otherwise it goes on (an iframe's srcdoc, say), and a main frame's brings
// the page back once it has gone. Without an answer it goes on too.
void on_frames_answer(GObject* view, GAsyncResult* result, gpointer data) {
  g_autoptr(WebKitPolicyDecision) decision = WEBKIT_POLICY_DECISION(data);
  g_autoptr(WebKitUserMessage) answer =
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  GVariant* any = answer ? webkit_user_message_get_parameters(answer) : nullptr;
  if (any && g_variant_is_of_type(any, G_VARIANT_TYPE_BOOLEAN) && !g_variant_get_boolean(any))
    webkit_policy_decision_ignore(decision);
  else
    webkit_policy_decision_use(decision);
}

void ask_for_frames(WebKitWebView* view, WebKitPolicyDecision* decision) {
  webkit_web_view_send_message_to_page(view, webkit_user_message_new(kHasFramesMessage, nullptr),
                                       nullptr, on_frames_answer, g_object_ref(decision));
}

bool on_navigation_action(WebKitWebView* view, WebKitPolicyDecision* decision,
                          const WindowOptions* options) {
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* raw = webkit_uri_request_get_uri(request);
  const std::string uri = raw ? raw : "";
  Recent& recent = recent_of(view);
  const bool redirect = webkit_navigation_action_is_redirect(action);
  const Action facts{uri,
                     webkit_navigation_action_is_user_gesture(action) ||
                         started_by_main_document(view, request, recent),
                     redirect};
  if (redirect) recent.redirect = facts;
  recent.actions.push_back(facts);
  if (recent.actions.size() > kRecentActions) recent.actions.pop_front();

  // The mail and telephone programs are reached only by a navigation that may hand
  // on (not by an iframe of another site without a click, nor by a script-inserted
  // mailto: iframe); the engine does not say which frame navigates.
  const bool hands_on = has_scheme(uri, {"mailto:", "tel:"});
  if (has_scheme(uri, {"about:"}) && !recent.document.empty())
    ask_for_frames(view, decision);
  else if (decided_later(uri) || ((facts.may_hand_on || !hands_on) && decide(options, raw)))
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return true;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  const auto* options = static_cast<const WindowOptions*>(data);
  switch (type) {
  case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
    // The request continues to "create", where the new-window callback decides.
    webkit_policy_decision_use(decision);
    return TRUE;
  case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    return on_navigation_action(view, decision, options);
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

// The main frame's last document again: from the back-forward cache, page state and
// all, when it is the entry before, else loaded anew.
void bring_back(WebKitWebView* view, const std::string& document) {
  if (document.empty()) return;
  WebKitBackForwardListItem* back =
      webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(view));
  if (back && document == webkit_back_forward_list_item_get_uri(back))
    webkit_web_view_go_back(view);
  else
    webkit_web_view_load_uri(view, document.c_str());
}

// The engine loads an about: address (about:blank#x, about:srcdoc, about:blank
// itself) as soon as its action is allowed, and only its load events say whether it
// was the main frame's; iframes keep theirs. The main frame's replaces the service's
// page with an empty one, whoever started it (a frame of another site can set
// top.location, and the action does not say who did), so the page comes back.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  Recent& recent = recent_of(view);
  if (event == WEBKIT_LOAD_STARTED) {
    recent.redirect.reset();
    recent.started.reset();
    const char* loading = webkit_web_view_get_uri(view);
    for (auto it = recent.actions.rbegin(); it != recent.actions.rend(); ++it)
      if (!it->redirect && loading && it->uri == loading) {
        recent.started = *it;
        break;
      }
    recent.before = recent.document;
    recent.provisional = true;
  }
  if (event != WEBKIT_LOAD_COMMITTED) return;
  recent.provisional = false;
  // The frames of the document that has gone went with it; the new one's are told anew.
  recent.foreign_frames = false;
  const char* raw = webkit_web_view_get_uri(view);
  const std::string uri = raw ? raw : "";
  if (has_scheme(uri, {"about:"}))
    bring_back(view, recent.document);
  else
    recent.document = uri;
}

// Whether a main-frame load failed on its way to the server or back: not stopped by a
// decision or a filter (a policy error), not cancelled by the user or by the next
// navigation (the card would replace that one), not a media file's first load (the
// engine loads it again as a media document).
bool failed_on_the_network(const GError* error) {
  return error->domain != WEBKIT_POLICY_ERROR && error->domain != WEBKIT_PLUGIN_ERROR &&
         !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
}

// The window's first address is on the service (a client window opens on it).
bool is_service_page(const WindowOptions* options, const char* uri) {
  auto url = url::Url::parse(uri ? uri : "");
  return url && url::is_same_origin(*url, options->url);
}

// A page of the service that cannot be reached shows the offline card in its place,
// under its own address; other failures on the network are the engine's to show.
//
// A top-frame load the filter stopped before sending it: the callback decides what
// else happens (opening it externally, or nothing), when the navigation's own
// initiator may hand it on. The page stays as it was.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, char* uri, GError* error,
                        gpointer data) {
  const auto* options = static_cast<const WindowOptions*>(data);
  if (error->domain != WEBKIT_POLICY_ERROR)
    return failed_on_the_network(error) && is_service_page(options, uri) &&
           show_offline_card(view, uri);
  Recent& recent = recent_of(view);
  recent.provisional = false;
  if (error->code != kBlockedByContentFilter) {
    // The engine refused where a redirect led (data:, file:, about:) after it had
    // shown the redirect's own empty answer: the page comes back, with no error page.
    // Not for a load given up for the next one (a second route arriving while the
    // first loads): bringing the page back then would cancel the newer load.
    const char* now = webkit_web_view_get_uri(view);
    if (error->code != WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE && now &&
        recent.before != now)
      bring_back(view, recent.before);
    return TRUE;
  }
  // An address the filter lets through was stopped on its way: at a redirect.
  std::optional<Action> stopped = recent.redirect;
  if (!stopped || !passes_filters(options, uri)) {
    stopped.reset();
    for (auto it = recent.actions.rbegin(); it != recent.actions.rend() && !stopped; ++it)
      if (it->uri == uri) stopped = *it;
  }
  recent.redirect.reset();
  // A redirect the engine sends without a Referer continues the main frame's load, and
  // is as much the main document's as the navigation that started it.
  const bool started_by_main =
      stopped && stopped->redirect && recent.started && recent.started->may_hand_on;
  if (stopped && (stopped->may_hand_on || started_by_main)) decide(options, stopped->uri.c_str());
  return TRUE;
}

// The engine's web process dies on a main-frame redirect to file: (seen with 2.50),
// leaving an empty window. A crash while the main frame was leaving its document
// brings that document back; one that comes from a document itself does not, so that
// such a page cannot make the window reload it forever.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer) {
  Recent& recent = recent_of(view);
  const bool leaving = recent.provisional;
  recent.provisional = false;
  if (reason == WEBKIT_WEB_PROCESS_CRASHED && leaving && !recent.before.empty())
    webkit_web_view_load_uri(view, recent.before.c_str());
}

void on_popup_gone(WebKitWebView* opener) {
  --recent_of(opener).popups;
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  const auto* options = static_cast<const WindowOptions*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A request without an address is the blank page; one that does not parse is denied.
  auto url = url::Url::parse(uri && *uri ? uri : "about:blank");
  if (!url || !options->on_new_window || !options->on_new_window(*url)) return nullptr;
  GtkWidget* popup = open_popup(view);
  ++recent_of(view).popups;
  g_signal_connect_object(popup, "destroy", G_CALLBACK(on_popup_gone), view, G_CONNECT_SWAPPED);
  return popup;
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kForeignFramesMessage) != 0) return FALSE;
  GVariant* held = webkit_user_message_get_parameters(message);
  if (held && g_variant_is_of_type(held, G_VARIANT_TYPE_BOOLEAN))
    recent_of(view).foreign_frames = g_variant_get_boolean(held);
  return TRUE;
}

// Block every top-frame document that a page of the service would load, then let the
// listed addresses through. The engine gives a pop-up its opener's filter, and a
// provider's pop-up moves through hosts of its own: the block applies only while the
// frame shows a page of the service (the first filter) and leaves the pop-up alone.
std::string filter_rules(const std::vector<std::string>& filters) {
  using Json = nlohmann::json;
  auto top_document = [](Json trigger) {
    trigger["resource-type"] = {"document"};
    trigger["load-context"] = {"top-frame"};
    return trigger;
  };
  Json rules = Json::array();
  rules.push_back(
      {{"trigger", top_document({{"url-filter", ".*"}, {"if-frame-url", {filters.front()}}})},
       {"action", {{"type", "block"}}}});
  for (const auto& f : filters)
    rules.push_back(
        {{"trigger", top_document({{"url-filter", f}, {"url-filter-is-case-sensitive", true}})},
         {"action", {{"type", "ignore-previous-rules"}}}});
  // Hyperlink auditing (<a ping>) would post to any address on a click; the engine's
  // setting for it no longer turns it off.
  rules.push_back({{"trigger", {{"url-filter", ".*"}, {"resource-type", {"ping"}}}},
                   {"action", {{"type", "block"}}}});
  return rules.dump();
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
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), data);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), data);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), data);
  g_signal_connect(view, "create", G_CALLBACK(on_create), data);
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), nullptr);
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
