// Window geometry in physical pixels: GTK works in application pixels, which the
// window's scale factor turns into the physical pixels of the display.
#include <gdk/gdkx.h>

#include <algorithm>

#include "shell/gtk/gtk_runtime.hpp"
#include "shell/gtk/gtk_window.hpp"

namespace corvane::shell::gtk {

namespace {
int scale_of(GtkWidget* widget) {
  return std::max(1, gtk_widget_get_scale_factor(widget));
}

PhysicalRect physical(const GdkRectangle& r, int scale) {
  return {{r.x * scale, r.y * scale},
          {static_cast<std::uint32_t>(std::max(0, r.width) * scale),
           static_cast<std::uint32_t>(std::max(0, r.height) * scale)}};
}

bool has_state(GtkWidget* window, GdkWindowState state) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  return gdk && (gdk_window_get_state(gdk) & state) != 0;
}
} // namespace

// Only an X11 client knows and chooses where its window is on the screen. A Wayland
// compositor tells a client neither its global position nor lets it set one, so there
// the window's position is no part of its saved state: it is neither restored nor
// recorded, and the x, y, prev_x and prev_y stored by an X11 session stay untouched.
bool GtkWindowImpl::knows_global_position() const {
  return GDK_IS_X11_DISPLAY(gdk_display_get_default());
}

// With the default north-west gravity, GTK reports the corner of the frame.
Result<PhysicalPosition> GtkWindowImpl::outer_position() const {
  if (auto r = alive(); !r) return r.error();
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  const int scale = scale_of(window_);
  return PhysicalPosition{x * scale, y * scale};
}

Result<PhysicalSize> GtkWindowImpl::min_inner_size() const {
  if (auto r = alive(); !r) return r.error();
  const double scale = scale_of(window_);
  return PhysicalSize{static_cast<std::uint32_t>(options_.min_inner_size.width * scale),
                      static_cast<std::uint32_t>(options_.min_inner_size.height * scale)};
}

Result<bool> GtkWindowImpl::is_fullscreen() const {
  if (auto r = alive(); !r) return r.error();
  return has_state(window_, GDK_WINDOW_STATE_FULLSCREEN);
}

Result<bool> GtkWindowImpl::is_decorated() const {
  if (auto r = alive(); !r) return r.error();
  return static_cast<bool>(gtk_window_get_decorated(GTK_WINDOW(window_)));
}

Result<void> GtkWindowImpl::set_outer_position(PhysicalPosition position) {
  if (auto r = alive(); !r) return r;
  const int scale = scale_of(window_);
  gtk_window_move(GTK_WINDOW(window_), position.x / scale, position.y / scale);
  return success();
}

Result<void> GtkWindowImpl::set_inner_size(PhysicalSize size) {
  if (auto r = alive(); !r) return r;
  const auto scale = static_cast<std::uint32_t>(scale_of(window_));
  const auto logical = [scale](std::uint32_t v) {
    return static_cast<int>(std::clamp<std::uint32_t>(v / scale, 1, 65535));
  };
  gtk_window_resize(GTK_WINDOW(window_), logical(size.width), logical(size.height));
  return success();
}

Result<void> GtkWindowImpl::maximize() {
  if (auto r = alive(); !r) return r;
  gtk_window_maximize(GTK_WINDOW(window_));
  return success();
}

Result<void> GtkWindowImpl::set_fullscreen(bool fullscreen) {
  if (auto r = alive(); !r) return r;
  if (fullscreen)
    gtk_window_fullscreen(GTK_WINDOW(window_));
  else
    gtk_window_unfullscreen(GTK_WINDOW(window_));
  return success();
}

Result<void> GtkWindowImpl::set_decorated(bool decorated) {
  if (auto r = alive(); !r) return r;
  gtk_window_set_decorated(GTK_WINDOW(window_), decorated);
  return success();
}

Result<std::vector<Monitor>> GtkRuntime::monitors() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return fail("no display");
  std::vector<Monitor> out;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle bounds, work_area;
    gdk_monitor_get_geometry(monitor, &bounds);
    gdk_monitor_get_workarea(monitor, &work_area);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    out.push_back({physical(bounds, scale), physical(work_area, scale), double(scale)});
  }
  return out;
}

// The Linux form of the roaming application-data folder: $XDG_CONFIG_HOME, else
// ~/.config.
Result<std::filesystem::path> GtkRuntime::roaming_data_folder() const {
  const char* folder = g_get_user_config_dir();
  if (!folder || !*folder) return fail("no configuration folder");
  return std::filesystem::path(folder);
}

} // namespace corvane::shell::gtk
