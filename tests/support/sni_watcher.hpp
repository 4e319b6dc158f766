// A StatusNotifierWatcher on the session bus that records the items registering with
// it and says whether a host (the panel that shows items) has registered, and a few
// bus calls that keep the GLib main context turning while they wait (the item under
// test may answer from this very thread).
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace corvane::test {

class SniWatcher {
public:
  // Owns org.kde.StatusNotifierWatcher on a connection of its own, replacing the
  // current owner; ready() once the name is ours, and a failure of the running test
  // that names the holder when it is not. `host`: whether a host has registered.
  explicit SniWatcher(bool host = true);
  ~SniWatcher();
  SniWatcher(const SniWatcher&) = delete;
  SniWatcher& operator=(const SniWatcher&) = delete;

  bool ready() const { return owned_; }
  // The service texts items passed to RegisterStatusNotifierItem, in order.
  const std::vector<std::string>& registered() const { return registered_; }
  // Waits for an item whose bus name starts with `prefix`; empty on timeout.
  std::string wait_for_item(const std::string& prefix, int timeout_ms = 20000) const;
  // A host registers or leaves, and the watcher says so with its signal.
  void set_host(bool host);
  // True once the item `item` has handled everything this watcher sent it before:
  // its answers, its signals. A bus delivers one sender's messages in order and the
  // item's event loop takes them in order, so the answer to a call of the item's own
  // sent after them comes once they are handled.
  bool sync_with_item(const std::string& item) const;

private:
  static void on_call(GDBusConnection*, const char* sender, const char*, const char*,
                      const char* method, GVariant* params, GDBusMethodInvocation* invocation,
                      gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                   const char* name, GError**, gpointer self);

  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  guint owner_id_ = 0;
  bool owned_ = false;
  bool refused_ = false;
  bool host_ = true;
  std::vector<std::string> registered_;
};

// A method call on the session bus, answered while the main context runs. nullptr
// on an error or a timeout; the reply otherwise (caller unrefs).
GVariant* bus_call(const std::string& name, const char* path, const char* interface,
                   const char* method, GVariant* params, int timeout_ms = 10000);
// One property through org.freedesktop.DBus.Properties.Get, unboxed (caller unrefs).
GVariant* bus_property(const std::string& name, const char* path, const char* interface,
                       const char* property);

// Clicks "Quit Corvane" in the item's exported menu, as a tray host does. True once
// the click is sent; the answer may be lost when the process ends right after it.
bool choose_quit(const std::string& item);

} // namespace corvane::test
