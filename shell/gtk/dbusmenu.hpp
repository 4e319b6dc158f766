// The tray menu exported as com.canonical.dbusmenu, so that a StatusNotifierItem host
// draws it itself and reports the user's choice back.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "shell/gtk/dbus_object.hpp"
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
  // Takes the menu off the bus it was exported on, as before a new bus.
  void unexport();

private:
  static const DbusInterface<DbusMenu> kInterface;

  // One handler per method of the interface, named after it.
  void get_layout(GVariant* params, GDBusMethodInvocation* invocation);
  void get_group_properties(GVariant* params, GDBusMethodInvocation* invocation);
  void get_property(GVariant* params, GDBusMethodInvocation* invocation);
  void event_method(GVariant* params, GDBusMethodInvocation* invocation);
  void event_group(GVariant* params, GDBusMethodInvocation* invocation);
  void about_to_show(GVariant* params, GDBusMethodInvocation* invocation);
  void about_to_show_group(GVariant* params, GDBusMethodInvocation* invocation);
  GVariant* version() const;
  GVariant* text_direction() const;
  GVariant* status() const;
  GVariant* icon_theme_path() const;

  bool known(int id) const { return id >= 0 && static_cast<std::size_t>(id) <= entries_.size(); }
  GVariant* properties(int id, const char* const* names) const;
  GVariant* layout(int id, int depth, const char* const* names) const;
  // Runs the item's handler when the event is a click on an item.
  void choose(int id, const char* event_id);

  std::vector<MenuEntry> entries_;
  std::function<void(std::string_view)> on_click_;
  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
};

} // namespace corvane::shell::gtk
