// The tray icon as a StatusNotifierItem on the session bus
// (https://www.freedesktop.org/wiki/Specifications/StatusNotifierItem/), with its
// menu exported beside it. The host that shows it registers through
// org.kde.StatusNotifierWatcher; with no watcher on the bus the item simply waits
// for one.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/dbusmenu.hpp"
#include "shell/gtk/tray_popup.hpp"
#include "shell/tray.hpp"

namespace corvane::shell::gtk {

class SniTray : public TrayIcon {
public:
  // `title` is the application's name, which hosts show beside the icon.
  static Result<std::shared_ptr<TrayIcon>> create(const TrayOptions& options,
                                                  std::string_view title);
  ~SniTray() override;

  const std::string& id() const override { return options_.id; }
  Result<void> set_tooltip(std::string_view tooltip) override;

private:
  SniTray(const TrayOptions& options, std::string_view title);

  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                   const char* name, GError** error, gpointer self);
  static void on_name_acquired(GDBusConnection*, const char*, gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer self);

  void pointer(PointerButton button, int x, int y);
  void register_with_watcher();

  TrayOptions options_;
  std::string title_;
  std::string bus_name_;
  DbusMenu menu_;
  TrayPopup popup_;

  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  guint owner_id_ = 0;
  guint watch_id_ = 0;
  bool name_acquired_ = false;
  bool watcher_present_ = false;
};

} // namespace corvane::shell::gtk
