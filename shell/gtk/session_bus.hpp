// The session bus connection that the tray and the notifications share, kept across
// restarts of the bus. GIO's shared connection ends the process when its bus goes
// away and is never made again while anyone holds it; this one is our own: when the
// bus goes it tells its users, tries the bus's address again until a bus answers
// there, and hands them the new connection.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>

namespace corvane::shell::gtk {

// Used on the event-loop thread, whose main context runs the reconnection.
class SessionBus {
public:
  // Connects at once; without a bus it keeps trying, as after a loss.
  static std::shared_ptr<SessionBus> connect();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // nullptr while there is no bus.
  GDBusConnection* connection() const { return connection_; }

  // `on_change` runs with each new connection, and with nullptr once the current one
  // is lost. The id is for unwatch.
  using OnChange = std::function<void(GDBusConnection*)>;
  int watch(OnChange on_change);
  void unwatch(int id);

private:
  SessionBus() = default;

  void use(GDBusConnection* connection);
  void tell(GDBusConnection* connection);
  void retry_later();
  static gboolean on_retry(gpointer self);
  static void on_connected(GObject*, GAsyncResult* result, gpointer self);
  static void on_closed(GDBusConnection*, gboolean, GError*, gpointer self);

  GDBusConnection* connection_ = nullptr;
  gulong closed_handler_ = 0;
  GCancellable* cancellable_ = g_cancellable_new();
  guint retry_source_ = 0;
  guint retry_ms_ = 0;
  int next_id_ = 0;
  std::map<int, OnChange> watchers_;
};

} // namespace corvane::shell::gtk
