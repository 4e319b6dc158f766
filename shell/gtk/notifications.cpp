#include "shell/gtk/notifications.hpp"

#include "base/text.hpp"

#include <map>
#include <optional>
#include <utility>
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

// What one server process said of itself, by its unique name on the bus.
struct Capabilities {
  std::string owner;
  bool body_markup = false;
};
} // namespace

struct Notifier::State : std::enable_shared_from_this<State> {
  std::shared_ptr<SessionBus> session;
  int session_watch = 0;
  GDBusConnection* bus = nullptr;
  GCancellable* cancellable = g_cancellable_new();
  std::string app_name, app_id;
  guint name_watch = 0;
  // The server name's owner: unknown until the bus has said, empty while nobody owns it.
  std::optional<std::string> owner;
  std::optional<Capabilities> capabilities;
  bool asking = false;
  std::vector<Message> waiting;                  // in the order they were asked for
  std::map<guint32, Notifier::OnAction> choices; // by the server's id, until used or closed
  guint action_signal = 0, closed_signal = 0;

  ~State() {
    use(nullptr);
    g_object_unref(cancellable);
  }

  // Everything known of the server belongs to one bus.
  void use(GDBusConnection* connection) {
    if (name_watch) g_bus_unwatch_name(name_watch);
    for (guint* signal : {&action_signal, &closed_signal})
      if (*signal) g_dbus_connection_signal_unsubscribe(bus, std::exchange(*signal, 0));
    choices.clear(); // the old server's ids mean nothing on another bus
    if (bus) g_object_unref(bus);
    name_watch = 0;
    bus = connection ? G_DBUS_CONNECTION(g_object_ref(connection)) : nullptr;
    owner.reset();
    capabilities.reset();
    asking = false;
    waiting.clear();
    if (bus)
      name_watch = g_bus_watch_name_on_connection(bus, kServer, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                  on_owner, on_no_owner, this, nullptr);
  }

  // A new owner is asked at once, so that its answer is there before the next
  // notification.
  static void on_owner(GDBusConnection*, const char*, const char* name_owner, gpointer self) {
    auto* state = static_cast<State*>(self);
    state->owner = name_owner;
    if (state->asking) return; // the answer comes, and tells whom it is from
    if (state->known())
      state->flush();
    else
      state->ask();
  }
  static void on_no_owner(GDBusConnection*, const char*, gpointer self) {
    auto* state = static_cast<State*>(self);
    state->owner = "";
    state->flush();
  }

  bool known() const { return owner && capabilities && capabilities->owner == *owner; }

  // Sends what waits when the owner's answer is known, or asks for it. Without an
  // owner the call goes to the name, so that the bus may start a server for it.
  void flush() {
    if (!bus || waiting.empty() || asking || !owner) return;
    if (!known()) return ask();
    std::vector<Message> ready;
    ready.swap(waiting);
    for (const Message& message : ready)
      send(message, capabilities->body_markup);
  }

  void ask() {
    asking = true;
    g_autoptr(GDBusMessage) call =
        g_dbus_message_new_method_call(kServer, kPath, kServer, "GetCapabilities");
    g_dbus_connection_send_message_with_reply(bus, call, G_DBUS_SEND_MESSAGE_FLAGS_NONE, -1,
                                              nullptr, cancellable, on_capabilities,
                                              new std::shared_ptr<State>(shared_from_this()));
  }

  // The reply's sender is the process that answered, whoever owns the name by now.
  static void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<State>> owner(static_cast<std::shared_ptr<State>*>(data));
    State& state = **owner;
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusMessage) reply =
        g_dbus_connection_send_message_with_reply_finish(G_DBUS_CONNECTION(source), result, &error);
    if (g_cancellable_is_cancelled(state.cancellable)) return;
    if (G_DBUS_CONNECTION(source) != state.bus) return; // use() began anew
    state.asking = false;
    GVariant* body =
        reply && g_dbus_message_get_message_type(reply) == G_DBUS_MESSAGE_TYPE_METHOD_RETURN
            ? g_dbus_message_get_body(reply)
            : nullptr;
    if (body && g_variant_is_of_type(body, G_VARIANT_TYPE("(as)"))) {
      g_autofree const char** names = nullptr;
      g_variant_get(body, "(^a&s)", &names);
      state.capabilities = Capabilities{g_dbus_message_get_sender(reply),
                                        g_strv_contains(names, "body-markup") != FALSE};
      return state.flush();
    }
    // Without an answer the body is escaped, so that it stays text on any server (at
    // worst with its entities showing), and the next notification asks again.
    std::vector<Message> waiting;
    waiting.swap(state.waiting);
    for (const Message& message : waiting)
      state.send(message, true);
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
    if (!reply || !state || G_DBUS_CONNECTION(bus) != state->bus) return;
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
    g_dbus_connection_call(
        bus, kServer, kPath, kServer, "Notify",
        g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, app_id.c_str(),
                      message.summary.c_str(), body.c_str(), &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        message.on_action ? on_sent : nullptr,
        message.on_action ? new Sent{weak_from_this(), message.on_action} : nullptr);
  }
};

Notifier::Notifier(std::string_view app_name, std::string_view app_id,
                   std::shared_ptr<SessionBus> session)
    : state_(std::make_shared<State>()) {
  state_->app_name = app_name;
  state_->app_id = app_id;
  state_->session = std::move(session);
}

// An answer still on its way finds the state cancelled and sends nothing, and no
// new bus reaches it.
Notifier::~Notifier() {
  g_cancellable_cancel(state_->cancellable);
  state_->session->unwatch(state_->session_watch);
}

// The server's name is watched from the first notification on: a client that never
// notifies costs the bus nothing.
Result<void> Notifier::notify(std::string_view title, std::string_view body,
                              std::vector<Action> actions, OnAction on_action) {
  State& state = *state_;
  if (!state.session_watch) {
    state.session_watch =
        state.session->watch([&state](GDBusConnection* connection) { state.use(connection); });
    state.use(state.session->connection());
  }
  if (!state.bus) return fail("no session bus");
  state.waiting.push_back(
      {std::string(title), std::string(body), std::move(actions), std::move(on_action)});
  state.flush();
  return success();
}

} // namespace corvane::shell::gtk
