// The tray icon as a StatusNotifierItem on the session bus
// (https://www.freedesktop.org/wiki/Specifications/StatusNotifierItem/), with its
// menu exported beside it. The item registers with org.kde.StatusNotifierWatcher,
// and the hosts that show items register there too; with no watcher, or a watcher
// with no host (GNOME without an indicator extension), nothing shows it, and the
// item waits. On a new session bus it is exported and registers again.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/dbus_object.hpp"
#include "shell/gtk/dbusmenu.hpp"
#include "shell/gtk/session_bus.hpp"
#include "shell/gtk/tray_popup.hpp"
#include "shell/tray.hpp"

namespace corvane::shell::gtk {

class SniTray : public TrayIcon {
public:
  // `title` is the application's name, which hosts show beside the icon.
  static Result<std::shared_ptr<TrayIcon>>
  create(const TrayOptions& options, std::string_view title, std::shared_ptr<SessionBus> session);
  ~SniTray() override;

  const std::string& id() const override { return options_.id; }
  Result<void> set_tooltip(std::string_view tooltip) override;
  // Registered with a watcher that has a host to show it.
  bool is_shown() const override { return registered_ && host_registered_; }

private:
  SniTray(const TrayOptions& options, std::string_view title, std::shared_ptr<SessionBus> session);

  static const DbusInterface<SniTray> kInterface;

  // One handler per method and property of the interface, named after it.
  void provide_xdg_activation_token(GVariant* params, GDBusMethodInvocation* invocation);
  void activate(GVariant* params, GDBusMethodInvocation* invocation);
  void context_menu(GVariant* params, GDBusMethodInvocation* invocation);
  void secondary_activate(GVariant* params, GDBusMethodInvocation* invocation);
  void click(PointerButton button, GVariant* params, GDBusMethodInvocation* invocation);
  GVariant* category() const;
  GVariant* item_id() const;
  GVariant* title() const;
  GVariant* status() const;
  GVariant* icon_name() const;
  GVariant* icon_pixmap() const;
  GVariant* tool_tip() const;
  GVariant* item_is_menu() const;
  GVariant* menu() const;

  // Exports the item and its menu on `bus` and looks for a watcher there.
  Result<void> attach(GDBusConnection* bus);
  // Forgets the bus that went away.
  void detach();

  static void on_name_acquired(GDBusConnection*, const char*, gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const char*, gpointer self);
  static void on_host_signal(GDBusConnection*, const char*, const char*, const char*,
                             const char* signal, GVariant*, gpointer self);

  void pointer(PointerButton button, int x, int y);
  void register_with_watcher();
  static void on_registered(GObject* bus, GAsyncResult* result, gpointer self);
  void read_host_registered();
  static void on_host_registered(GObject* bus, GAsyncResult* result, gpointer self);

  TrayOptions options_;
  std::string title_;
  std::string bus_name_;
  DbusMenu menu_;
  TrayPopup popup_;

  std::shared_ptr<SessionBus> session_;
  int session_watch_ = 0;
  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  guint owner_id_ = 0;
  guint watch_id_ = 0;
  guint host_signals_ = 0;
  bool name_acquired_ = false;
  bool watcher_present_ = false;
  bool registered_ = false;
  bool host_registered_ = false;
  GCancellable* cancellable_ = g_cancellable_new();
};

} // namespace corvane::shell::gtk
