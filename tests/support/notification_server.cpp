/*
 * Plays the desktop's notification service on a private bus connection. The constructor exports
 * the object, asks for the well-known name and pumps the main context until the bus has answered.
 * From then on on_call runs as the test pumps, recording each Notify and answering capability
 * requests, while invoke_action sends the signal that a user's click would cause.
 */
#include "tests/support/notification_server.hpp"

#include "tests/support/bus_peer.hpp"
#include "tests/support/e2e.hpp"

namespace corvane::test {

void NotificationServer::on_call(GDBusConnection*, const char*, const char*, const char*,
                                 const char* method, GVariant* params,
                                 GDBusMethodInvocation* invocation, gpointer self) {
  auto* server = static_cast<NotificationServer*>(self);
  if (g_strcmp0(method, "Notify") == 0) {
    const char *app, *icon, *summary, *body;
    guint32 replaces;
    g_autofree const char** actions = nullptr;
    g_autoptr(GVariant) hints = nullptr;
    // The strings are borrowed from `params`, and `actions` owns its array but not the strings in
    // it, so everything kept is copied into `shown`. The final null skips the timeout argument.
    g_variant_get(params, "(&su&s&s&s^a&s@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                  &actions, &hints, nullptr);
    ShownNotification shown{app, icon, summary, body, {}, ""};
    for (const char** action = actions; *action; ++action)
      shown.actions.emplace_back(*action);
    // The lookup fails for a missing hint and also for one that is not a string; desktop_entry
    // then stays empty.
    if (const char* entry; g_variant_lookup(hints, "desktop-entry", "&s", &entry))
      shown.desktop_entry = entry;
    server->shown_.push_back(std::move(shown));
    // The id is the count after the push, so the first notification gets 1 and the second 2. A
    // request to replace an earlier one is recorded as a new entry too.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u)", static_cast<guint32>(server->shown_.size())));
    return;
  }
  // GDBus rejects methods that the introspection data does not list, so what gets here is
  // GetCapabilities.
  ++server->capability_requests_;
  GVariantBuilder names;
  g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
  for (const auto& name : server->capabilities_)
    g_variant_builder_add(&names, "s", name.c_str());
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &names));
}

NotificationServer::NotificationServer(std::vector<std::string> capabilities)
    : capabilities_(std::move(capabilities)) {
  bus_ = private_session_bus();
  if (!bus_) return;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kNotificationsIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
  registration_ = g_dbus_connection_register_object(
      bus_, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, this, nullptr, nullptr);
  g_dbus_node_info_unref(info);
  // Queued behind an owner that does not let the name go, the server is told at once.
  owner_id_ = g_bus_own_name_on_connection(
      bus_, "org.freedesktop.Notifications",
      static_cast<GBusNameOwnerFlags>(G_BUS_NAME_OWNER_FLAGS_REPLACE |
                                      G_BUS_NAME_OWNER_FLAGS_ALLOW_REPLACEMENT),
      [](GDBusConnection*, const char*, gpointer self) {
        static_cast<NotificationServer*>(self)->owned_ = true;
      },
      [](GDBusConnection*, const char*, gpointer self) {
        static_cast<NotificationServer*>(self)->refused_ = true;
      },
      this, nullptr);
  // Both callbacks are delivered through the main context, so the flags can change only while it
  // is pumped; the wait ends after 5 seconds at the latest.
  pump_until([this] { return owned_ || refused_; }, 5000);
  if (!owned_) report_name_not_taken("org.freedesktop.Notifications");
}

void NotificationServer::invoke_action(std::uint32_t id, const char* key) {
  // The null destination broadcasts the signal to every connection subscribed to it.
  g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/Notifications",
                                "org.freedesktop.Notifications", "ActionInvoked",
                                g_variant_new("(us)", id, key), nullptr);
}

NotificationServer::~NotificationServer() {
  // The name and the object go before the connection they depend on. A zero id or a null bus marks
  // a step the constructor never reached.
  if (owner_id_) g_bus_unown_name(owner_id_);
  if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
  if (bus_) {
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
}

} // namespace corvane::test
