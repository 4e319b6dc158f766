// The tray menu exported as com.canonical.dbusmenu, so that a StatusNotifierItem host
// draws it itself and reports the user's choice back.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"
#include "shell/tray.hpp"

namespace corvane::shell::gtk {

class DbusMenu {
public:
  // Menu item ids on the bus are the entries' positions from 1; 0 is the root.
  DbusMenu(std::vector<MenuEntry> entries, std::function<void(std::string_view)> on_click);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  Result<void> export_on(GDBusConnection* bus, const char* path);

private:
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                   const char* name, GError**, gpointer);

  bool known(int id) const { return id >= 0 && static_cast<std::size_t>(id) <= entries_.size(); }
  GVariant* properties(int id, const char* const* names) const;
  GVariant* layout(int id, int depth, const char* const* names) const;
  // False for an id that is not in the menu.
  bool event(int id, const char* event_id);

  std::vector<MenuEntry> entries_;
  std::function<void(std::string_view)> on_click_;
  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
};

} // namespace corvane::shell::gtk
