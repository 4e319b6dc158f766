#include "shell/gtk/shortcuts.hpp"

namespace corvane::shell::gtk {

namespace {
struct Shortcuts {
  WebKitWebView* view;
  const WindowOptions* options;
};

// Seen before the web view, so that a page cannot take them over.
gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  const auto* shortcuts = static_cast<const Shortcuts*>(data);
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const guint key = gdk_keyval_to_lower(event->keyval);
  if ((key == GDK_KEY_F5 && modifiers == 0) ||
      (key == GDK_KEY_r && modifiers == GDK_CONTROL_MASK)) {
    // The page that is shown, also when it is the error content of a failed load.
    webkit_web_view_reload(shortcuts->view);
    return TRUE;
  }
  if (key == GDK_KEY_q && modifiers == GDK_CONTROL_MASK && shortcuts->options->on_quit_key) {
    shortcuts->options->on_quit_key();
    return TRUE;
  }
  return FALSE;
}
} // namespace

void connect_shortcuts(GtkWidget* window, WebKitWebView* view, const WindowOptions* options) {
  g_signal_connect_data(
      window, "key-press-event", G_CALLBACK(on_key_press), new Shortcuts{view, options},
      [](gpointer data, GClosure*) { delete static_cast<Shortcuts*>(data); }, GConnectFlags{});
}

} // namespace corvane::shell::gtk
