#include "shell/gtk/popup.hpp"

namespace corvane::shell::gtk {

namespace {
void on_ready_to_show(WebKitWebView* view, gpointer) {
  gtk_widget_show_all(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

// window.close() from the pop-up's page.
void on_close(WebKitWebView* view, gpointer) {
  gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}
} // namespace

// A pop-up shares its opener's web process, and with it the opener's scripts and
// content filter, whatever user-content manager it is given: the window's scripts
// and its top-frame filter hold back where a pop-up's pages are.
GtkWidget* open_popup(WebKitWebView* opener) {
  GtkWidget* view = webkit_web_view_new_with_related_view(opener);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 600, 700);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_close), nullptr);
  return view;
}

} // namespace corvane::shell::gtk
