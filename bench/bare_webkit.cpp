// The baseline for the start-up benchmark: a bare WebKitGTK window on a page, with
// nothing of the client around it.
//
//   bare_webkit URL CERT.pem
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  GTlsCertificate* cert = g_tls_certificate_new_from_file(argv[2], nullptr);
  if (cert) webkit_web_context_allow_tls_certificate_for_host(context, cert, "localhost");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
