/*
 * Builds a GTK menu once from a copy of the entries and opens it at a point the host names. Each
 * clickable item carries its entry's index, by which its activation finds the entry and passes the
 * id to the click callback. The items' handlers hold a plain pointer to the popup, so the
 * destructor destroys the menu with it.
 */
#include "shell/gtk/tray_popup.hpp"

namespace corvane::shell::gtk {

namespace {
constexpr const char* kIndexKey = "corvane-entry";
} // namespace

TrayPopup::TrayPopup(const std::vector<MenuEntry>& entries,
                     std::function<void(std::string_view)> on_click)
    : menu_(gtk_menu_new()), entries_(entries), on_click_(std::move(on_click)) {
  g_object_ref_sink(menu_);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const MenuEntry& entry = entries_[i];
    GtkWidget* item = entry.kind == MenuEntry::Kind::separator
                          ? gtk_separator_menu_item_new()
                          : gtk_menu_item_new_with_label(entry.label.c_str());
    if (entry.kind == MenuEntry::Kind::item) {
      // The index counts separators too: after one item and one separator, the next item carries
      // 2. Index 0 is stored as a null pointer and reads back as 0.
      g_object_set_data(G_OBJECT(item), kIndexKey, GSIZE_TO_POINTER(i));
      g_signal_connect(item, "activate", G_CALLBACK(on_activate), this);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
  }
  gtk_widget_show_all(menu_);
}

TrayPopup::~TrayPopup() {
  gtk_widget_destroy(menu_);
  g_object_unref(menu_);
}

void TrayPopup::on_activate(GtkMenuItem* item, gpointer self) {
  auto* popup = static_cast<TrayPopup*>(self);
  const auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), kIndexKey));
  if (popup->on_click_) popup->on_click_(popup->entries_[index].id);
}

// The host gives screen coordinates in device pixels; GDK places windows in its
// own, scaled units. The host's click is not a GDK event, so a stand-in press tells
// the menu which pointer to grab.
void TrayPopup::show_at(int x, int y) {
  GdkWindow* root = gdk_get_default_root_window();
  const int scale = gdk_window_get_scale_factor(root);
  // At scale 2, device point (3001, 40) becomes (1500, 20).
  const GdkRectangle at{x / scale, y / scale, 1, 1};
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  // gdk_event_free() drops a reference to the event's window, so the event must own one.
  trigger->button.window = GDK_WINDOW(g_object_ref(root));
  trigger->button.time = GDK_CURRENT_TIME;
  trigger->button.button = GDK_BUTTON_SECONDARY;
  trigger->button.x_root = trigger->button.x = at.x;
  trigger->button.y_root = trigger->button.y = at.y;
  gdk_event_set_device(
      trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(root))));
  gtk_menu_popup_at_rect(GTK_MENU(menu_), root, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         trigger);
  gdk_event_free(trigger);
}

} // namespace corvane::shell::gtk
