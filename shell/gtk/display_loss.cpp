#include "shell/gtk/display_loss.hpp"

#include <gdk/gdkx.h>

#include <atomic>

#include "shell/gtk/gtk_runtime.hpp"

namespace corvane::shell::gtk {

namespace {

std::atomic<bool> lost{false};

int on_io_error(Display*) {
  lost = true;
  return 0;
}

// Returning, rather than ending the process as Xlib would, leaves the connection
// marked broken: every later request on it returns at once, and GTK goes on.
void on_io_error_exit(Display*, void* runtime) {
  static_cast<GtkRuntime*>(runtime)->request_exit(0);
}

} // namespace

void quit_when_display_lost(GdkDisplay* display, GtkRuntime& runtime) {
  if (!GDK_IS_X11_DISPLAY(display)) return;
  XSetIOErrorHandler(on_io_error); // in place of GDK's, which ends the process
  XSetIOErrorExitHandler(GDK_DISPLAY_XDISPLAY(display), on_io_error_exit, &runtime);
}

bool display_lost() {
  return lost;
}

} // namespace corvane::shell::gtk
