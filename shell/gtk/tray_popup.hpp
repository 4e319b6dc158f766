// The tray menu drawn by the client itself, for hosts that ask the item to show its
// menu (ContextMenu) instead of drawing the exported one.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string_view>
#include <vector>

#include "shell/tray.hpp"

namespace corvane::shell::gtk {

class TrayPopup {
public:
  TrayPopup(const std::vector<MenuEntry>& entries, std::function<void(std::string_view)> on_click);
  ~TrayPopup();
  TrayPopup(const TrayPopup&) = delete;
  TrayPopup& operator=(const TrayPopup&) = delete;

  // Opens the menu with its corner at the screen position, in physical pixels.
  void show_at(int x, int y);

private:
  static void on_activate(GtkMenuItem* item, gpointer self);

  GtkWidget* menu_ = nullptr;
  std::vector<MenuEntry> entries_;
  std::function<void(std::string_view)> on_click_;
};

} // namespace corvane::shell::gtk
