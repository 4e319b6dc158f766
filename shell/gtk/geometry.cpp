// Window geometry in physical pixels: GTK works in application pixels, which the
// window's scale factor turns into the physical pixels of the display.
#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <optional>

#include "shell/gtk/display_loss.hpp"
#include "shell/gtk/gtk_runtime.hpp"
#include "shell/gtk/gtk_window.hpp"

namespace corvane::shell::gtk {

namespace {
constexpr guint kGeometryReportDelayMs = 40;
// X11 coordinates are signed 16-bit: no window is larger.
constexpr std::uint32_t kLargestX11Window = 32767;
// How long a window manager that offers to tell a window's frame before framing it
// may take to answer; it answers in a round trip or two.
constexpr gint64 kFrameAnswerWaitUs = 200 * 1000;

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

// The window manager's _NET_FRAME_EXTENTS of the window (left, right, top, bottom, in
// X pixels, which are physical ones); nothing until it has set them.
std::optional<FrameExtents> frame_property(GdkWindow* gdk) {
  GdkDisplay* display = gdk_window_get_display(gdk);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  const int status =
      XGetWindowProperty(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gdk),
                         gdk_x11_get_xatom_by_name_for_display(display, "_NET_FRAME_EXTENTS"), 0, 4,
                         False, XA_CARDINAL, &type, &format, &count, &after, &data);
  gdk_x11_display_error_trap_pop_ignored(display);
  std::optional<FrameExtents> extents;
  if (status == Success && data && format == 32 && count == 4) {
    const auto* v = reinterpret_cast<const long*>(data);
    const auto side = [](long value) { return static_cast<std::uint32_t>(std::max(0L, value)); };
    extents = FrameExtents{side(v[0]), side(v[1]), side(v[2]), side(v[3])};
  }
  if (data) XFree(data);
  return extents;
}

// EWMH's _NET_REQUEST_FRAME_EXTENTS: the window manager sets the property of a window
// it has not framed yet, so that the window can be sized before it is placed.
void request_frame_extents(GdkWindow* gdk) {
  GdkDisplay* display = gdk_window_get_display(gdk);
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = GDK_WINDOW_XID(gdk);
  event.xclient.message_type =
      gdk_x11_get_xatom_by_name_for_display(display, "_NET_REQUEST_FRAME_EXTENTS");
  event.xclient.format = 32;
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  XFlush(x);
}
} // namespace

GtkWindowImpl::Shown* GtkWindowImpl::hidden() {
  return window_ && !gtk_widget_get_visible(window_) && shown_ ? &*shown_ : nullptr;
}
const GtkWindowImpl::Shown* GtkWindowImpl::hidden() const {
  return const_cast<GtkWindowImpl*>(this)->hidden();
}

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
  if (const Shown* last = hidden()) return last->position;
  // Where the window was last reported: no server answers any more.
  if (display_lost()) return position_;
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
  if (const Shown* last = hidden()) return last->fullscreen;
  return has_state(window_, GDK_WINDOW_STATE_FULLSCREEN);
}

// A Wayland compositor tells a client nothing of its frame.
Result<FrameExtents> GtkWindowImpl::frame_extents() const {
  if (auto r = alive(); !r) return r.error();
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return FrameExtents{};
  if (auto known = frame_property(gdk)) return *known;
  if (!gdk_x11_screen_supports_net_wm_hint(
          gdk_window_get_screen(gdk), gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
    return FrameExtents{};
  request_frame_extents(gdk);
  const gint64 deadline = g_get_monotonic_time() + kFrameAnswerWaitUs;
  while (g_get_monotonic_time() < deadline) {
    if (auto known = frame_property(gdk)) return *known;
    g_usleep(1000);
  }
  return FrameExtents{};
}

Result<bool> GtkWindowImpl::is_decorated() const {
  if (auto r = alive(); !r) return r.error();
  return static_cast<bool>(gtk_window_get_decorated(GTK_WINDOW(window_)));
}

Result<void> GtkWindowImpl::set_outer_position(PhysicalPosition position) {
  if (auto r = alive(); !r) return r;
  if (Shown* last = hidden()) last->position = position;
  const int scale = scale_of(window_);
  gtk_window_move(GTK_WINDOW(window_), position.x / scale, position.y / scale);
  return success();
}

Result<void> GtkWindowImpl::set_inner_size(PhysicalSize size) {
  if (auto r = alive(); !r) return r;
  const auto scale = static_cast<std::uint32_t>(scale_of(window_));
  const auto logical = [scale](std::uint32_t v) {
    return static_cast<int>(std::clamp<std::uint32_t>(v / scale, 1, kLargestX11Window / scale));
  };
  gtk_window_resize(GTK_WINDOW(window_), logical(size.width), logical(size.height));
  // GTK sends a shown window's new size at its next layout, while a move or a maximise
  // goes out at once: a restore's maximise would reach the window manager first, and
  // un-maximising would then return to the size the window was built with.
  if (gtk_widget_get_mapped(window_)) gtk_container_check_resize(GTK_CONTAINER(window_));
  return success();
}

Result<void> GtkWindowImpl::maximize() {
  if (auto r = alive(); !r) return r;
  if (Shown* last = hidden()) last->maximized = true;
  gtk_window_maximize(GTK_WINDOW(window_));
  return success();
}

Result<void> GtkWindowImpl::set_fullscreen(bool fullscreen) {
  if (auto r = alive(); !r) return r;
  if (Shown* last = hidden()) last->fullscreen = fullscreen;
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

// A window manager that maximises or decorates a window sends several configure
// events, and the frame's extents change between them: a corner computed in the middle
// of that is neither the old place nor the new one, and recording it would spoil the
// place a maximised window returns to. Changes are reported from fresh answers once
// the burst is over.
void GtkWindowImpl::report_geometry_soon() {
  if (hidden()) return;
  if (!geometry_report_)
    geometry_report_ = g_timeout_add(kGeometryReportDelayMs, report_geometry, this);
}

gboolean GtkWindowImpl::report_geometry(gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  w->geometry_report_ = 0;
  // A hidden window sends nothing: its place and size are those it had when shown.
  if (!w->window_ || w->hidden()) return G_SOURCE_REMOVE;
  auto position = w->outer_position();
  auto size = w->inner_size();
  if (position && position.value() != w->position_) {
    w->position_ = position.value();
    auto event = WindowEvent::moved(w->position_);
    w->fire(event);
  }
  if (size && size.value() != w->size_) {
    w->size_ = size.value();
    auto event = WindowEvent::resized(w->size_);
    w->fire(event);
  }
  return G_SOURCE_REMOVE;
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
