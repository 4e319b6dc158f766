/*
 * Keeps one private session bus connection and replaces it when it closes. The first attempt
 * blocks; after a failure or a loss, a timer starts an asynchronous attempt, and a failed one sets
 * the timer again. Watchers hear of a loss and of each later connection, and at most one timer or
 * attempt is pending at a time.
 */
#include "shell/gtk/session_bus.hpp"

#include <algorithm>
#include <vector>

namespace corvane::shell::gtk {

namespace {
// A bus that restarts is back within a moment; one that stays away (the session is
// ending) costs a wake-up every few seconds.
constexpr guint kFirstRetryMs = 50;
constexpr guint kLastRetryMs = 5000;

// A connection made from a bare address authenticates and says Hello to the bus only when these
// flags ask for it.
constexpr auto kFlags = static_cast<GDBusConnectionFlags>(
    G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
} // namespace

std::shared_ptr<SessionBus> SessionBus::connect() {
  std::shared_ptr<SessionBus> bus(new SessionBus());
  g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GDBusConnection* connection =
      address ? g_dbus_connection_new_for_address_sync(address, kFlags, nullptr, nullptr, nullptr)
              : nullptr;
  if (connection)
    bus->use(connection);
  else
    bus->retry_later();
  return bus;
}

SessionBus::~SessionBus() {
  // A pending attempt still calls on_connected later; the cancelled error makes it return before
  // it touches the freed object.
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  if (retry_source_) g_source_remove(retry_source_);
  if (connection_) {
    g_signal_handler_disconnect(connection_, closed_handler_);
    g_object_unref(connection_);
  }
}

// Ids start at 1, so callers can keep 0 for "not watching". The current connection is not reported
// here; callers read connection() themselves.
int SessionBus::watch(OnChange on_change) {
  watchers_.emplace(++next_id_, std::move(on_change));
  return next_id_;
}

void SessionBus::unwatch(int id) {
  watchers_.erase(id);
}

// Takes the reference. GDBus would end the whole process once the bus goes; this
// connection only ends itself.
void SessionBus::use(GDBusConnection* connection) {
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  connection_ = connection;
  closed_handler_ = g_signal_connect(connection, "closed", G_CALLBACK(on_closed), this);
  retry_ms_ = 0;
}

// A watcher may unwatch itself, or another, while being told.
void SessionBus::tell(GDBusConnection* connection) {
  std::vector<int> ids;
  for (const auto& [id, _] : watchers_)
    ids.push_back(id);
  for (int id : ids)
    if (auto found = watchers_.find(id); found != watchers_.end()) found->second(connection);
}

void SessionBus::retry_later() {
  // Waits 50, 100, 200 ms and so on to 3200, then 5000; use() sets it back to 0, so the next loss
  // starts at 50.
  retry_ms_ = retry_ms_ ? std::min(retry_ms_ * 2, kLastRetryMs) : kFirstRetryMs;
  retry_source_ = g_timeout_add(retry_ms_, on_retry, this);
}

gboolean SessionBus::on_retry(gpointer self) {
  auto* bus = static_cast<SessionBus*>(self);
  // Returning G_SOURCE_REMOVE ends this source, so the destructor must not remove its id.
  bus->retry_source_ = 0;
  g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!address) {
    bus->retry_later();
  } else {
    g_dbus_connection_new_for_address(address, kFlags, nullptr, bus->cancellable_, on_connected,
                                      self);
  }
  return G_SOURCE_REMOVE;
}

void SessionBus::on_connected(GObject*, GAsyncResult* result, gpointer self) {
  g_autoptr(GError) error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return; // we are gone
  auto* bus = static_cast<SessionBus*>(self);
  if (!connection) return bus->retry_later();
  bus->use(connection);
  bus->tell(connection);
}

void SessionBus::on_closed(GDBusConnection* connection, gboolean, GError*, gpointer self) {
  auto* bus = static_cast<SessionBus*>(self);
  g_signal_handler_disconnect(connection, bus->closed_handler_);
  // Cleared before the watchers run, so that connection() already gives them nullptr.
  bus->connection_ = nullptr;
  bus->tell(nullptr);
  g_object_unref(connection);
  bus->retry_later();
}

} // namespace corvane::shell::gtk
