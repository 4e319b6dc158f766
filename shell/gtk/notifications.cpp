#include "shell/gtk/notifications.hpp"

#include "base/text.hpp"

#include <optional>
#include <vector>

namespace corvane::shell::gtk {

namespace {
constexpr const char* kServer = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

struct Message {
  std::string summary, body;
};

} // namespace

struct Notifier::State {
  GDBusConnection* bus = nullptr;
  GCancellable* cancellable = g_cancellable_new();
  std::string app_name, app_id;
  std::optional<bool> body_markup; // unknown until the server has answered
  bool asking = false;
  std::vector<Message> waiting; // in the order they were asked for

  ~State() {
    g_object_unref(cancellable);
    if (bus) g_object_unref(bus);
  }

  // No actions, and no handler for a click: the notification only tells.
  void send(const Message& message, bool markup) const {
    GVariantBuilder actions, hints;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(app_id.c_str()));
    const std::string body = markup ? text::escape_markup(message.body) : message.body;
    g_dbus_connection_call(
        bus, kServer, kPath, kServer, "Notify",
        g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, app_id.c_str(),
                      message.summary.c_str(), body.c_str(), &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }
};

Notifier::Notifier(std::string_view app_name, std::string_view app_id)
    : state_(std::make_shared<State>()) {
  state_->app_name = app_name;
  state_->app_id = app_id;
}

// An answer still on its way finds the state cancelled and sends nothing.
Notifier::~Notifier() {
  g_cancellable_cancel(state_->cancellable);
}

Result<void> Notifier::notify(std::string_view title, std::string_view body) {
  State& state = *state_;
  if (!state.bus) {
    g_autoptr(GError) error = nullptr;
    // The session bus is shared and cached by GIO.
    state.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!state.bus) return fail(std::string("no session bus: ") + error->message);
  }
  Message message{std::string(title), std::string(body)};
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
