#include "shell/gtk/navigation.hpp"

#include "shell/gtk/popup.hpp"

namespace corvane::shell::gtk {

namespace {
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  const auto* options = static_cast<const WindowOptions*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // The request continues to "create", where the new-window callback decides.
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  auto url = url::Url::parse(uri ? uri : "");
  const bool allow = url && (!options->on_navigation || options->on_navigation(*url));
  if (allow)
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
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
}  // namespace

void connect_navigation(WebKitWebView* view, const WindowOptions* options) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy),
                   const_cast<WindowOptions*>(options));
  g_signal_connect(view, "create", G_CALLBACK(on_create), const_cast<WindowOptions*>(options));
}

}  // namespace corvane::shell::gtk
