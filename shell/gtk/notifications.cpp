#include "shell/gtk/notifications.hpp"

#include <gio/gio.h>

#include <string>

namespace corvane::shell::gtk {

Result<void> notify(std::string_view app_name, std::string_view title, std::string_view body) {
  GError* error = nullptr;
  // The session bus is shared and cached by GIO.
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string message = error->message;
    g_error_free(error);
    return fail("no session bus: " + message);
  }
  const std::string name(app_name), summary(title), text(body);
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify",
                         g_variant_new("(susssasa{sv}i)", name.c_str(), 0u, "", summary.c_str(),
                                       text.c_str(), &actions, &hints, -1),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                         nullptr);
  return success();
}

} // namespace corvane::shell::gtk
