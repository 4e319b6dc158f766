#include "shell/gtk/notifications.hpp"

#include "base/text.hpp"

#include <map>
#include <optional>
#include <vector>

namespace corvane::shell::gtk {

namespace {
constexpr const char* kServer = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

struct Message {
  std::string summary, body;
  std::vector<Notifier::Action> actions;
  Notifier::OnAction on_action;
};

} // namespace

struct Notifier::State {
  GDBusConnection* bus = nullptr;
  GCancellable* cancellable = g_cancellable_new();
  std::string app_name, app_id;
  std::optional<bool> body_markup; // unknown until the server has answered
  bool asking = false;
  std::vector<Message> waiting; // in the order they were asked for
  std::weak_ptr<State> self;
  std::map<guint32, Notifier::OnAction> choices; // by the server's id, until used or closed
  guint action_signal = 0, closed_signal = 0;

  ~State() {
    if (action_signal) g_dbus_connection_signal_unsubscribe(bus, action_signal);
    if (closed_signal) g_dbus_connection_signal_unsubscribe(bus, closed_signal);
    g_object_unref(cancellable);
    if (bus) g_object_unref(bus);
  }

  // The server's id for a notification with actions comes with its answer.
  struct Sent {
    std::weak_ptr<State> state;
    Notifier::OnAction on_action;
  };
  static void on_sent(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Sent> sent(static_cast<Sent*>(data));
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    auto state = sent->state.lock();
    if (!reply || !state) return;
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    state->choices[id] = std::move(sent->on_action);
  }
  static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                        GVariant* params, gpointer data) {
    auto* state = static_cast<State*>(data);
    if (g_cancellable_is_cancelled(state->cancellable)) return; // the notifier has gone
    auto& choices = state->choices;
    guint32 id = 0;
    const char* key = "";
    if (g_strcmp0(signal, "ActionInvoked") == 0 &&
        g_variant_is_of_type(params, G_VARIANT_TYPE("(us)")))
      g_variant_get(params, "(u&s)", &id, &key);
    else if (g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)")))
      g_variant_get(params, "(uu)", &id, nullptr);
    auto found = choices.find(id);
    if (found == choices.end()) return;
    auto on_action = std::move(found->second);
    choices.erase(found);
    if (*key) on_action(key);
  }
  void watch_actions() {
    if (action_signal) return;
    for (auto [name, signal] : {std::pair{"ActionInvoked", &action_signal},
                                std::pair{"NotificationClosed", &closed_signal}})
      *signal =
          g_dbus_connection_signal_subscribe(bus, kServer, kServer, name, kPath, nullptr,
                                             G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
  }

  // Only the actions asked for: a notification without them only tells. The signals
  // are watched before the first is sent, so that the server's answer with the id comes
  // before any choice made on it.
  void send(const Message& message, bool markup) {
    if (message.on_action) watch_actions();
    GVariantBuilder actions, hints;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    for (const auto& action : message.actions) {
      g_variant_builder_add(&actions, "s", action.key.c_str());
      g_variant_builder_add(&actions, "s", action.label.c_str());
    }
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(app_id.c_str()));
    const std::string body = markup ? text::escape_markup(message.body) : message.body;
    g_dbus_connection_call(bus, kServer, kPath, kServer, "Notify",
                           g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, app_id.c_str(),
                                         message.summary.c_str(), body.c_str(), &actions, &hints,
                                         -1),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           message.on_action ? on_sent : nullptr,
                           message.on_action ? new Sent{self, message.on_action} : nullptr);
  }
};

Notifier::Notifier(std::string_view app_name, std::string_view app_id)
    : state_(std::make_shared<State>()) {
  state_->app_name = app_name;
  state_->app_id = app_id;
  state_->self = state_;
}

// An answer still on its way finds the state cancelled and sends nothing.
Notifier::~Notifier() {
  g_cancellable_cancel(state_->cancellable);
}

Result<void> Notifier::notify(std::string_view title, std::string_view body,
                              std::vector<Action> actions, OnAction on_action) {
  State& state = *state_;
  if (!state.bus) {
    g_autoptr(GError) error = nullptr;
    // The session bus is shared and cached by GIO.
    state.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!state.bus) return fail(std::string("no session bus: ") + error->message);
  }
  Message message{std::string(title), std::string(body), std::move(actions), std::move(on_action)};
  if (state.body_markup) {
    state.send(message, *state.body_markup);
    return success();
  }
  state.waiting.push_back(std::move(message));
  if (!state.asking) {
    state.asking = true;
    g_dbus_connection_call(state.bus, kServer, kPath, kServer, "GetCapabilities", nullptr,
                           G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, state.cancellable,
                           on_capabilities, new std::shared_ptr<State>(state_));
  }
  return success();
}

void Notifier::on_capabilities(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<State>> owner(static_cast<std::shared_ptr<State>*>(data));
  State& state = **owner;
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (g_cancellable_is_cancelled(state.cancellable)) return;
  state.asking = false;
  // Without an answer the body is escaped, so that it stays text on any server (at
  // worst with its entities showing), and the next notification asks again.
  bool markup = true;
  if (reply) {
    g_autofree const char** capabilities = nullptr;
    g_variant_get(reply, "(^a&s)", &capabilities);
    markup = g_strv_contains(capabilities, "body-markup");
    state.body_markup = markup;
  }
  std::vector<Message> waiting;
  waiting.swap(state.waiting);
  for (const Message& message : waiting)
    state.send(message, markup);
}

} // namespace corvane::shell::gtk
