// The baseline for the whole-process benchmarks: a bare WebKitGTK window on a page,
// with nothing of the client around it. A close request hides it, as the client's
// does, so that both can be measured hidden. POLICY (always or never) sets the
// engine's hardware-acceleration policy; without it the engine's default holds.
//
//   bare_webkit URL CERT.pem [POLICY]
#include <webkit2/webkit2.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  GTlsCertificate* cert = g_tls_certificate_new_from_file(argv[2], nullptr);
  if (cert) webkit_web_context_allow_tls_certificate_for_host(context, cert, "localhost");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  if (argc == 4)
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
        std::strcmp(argv[3], "never") == 0 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                           : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
