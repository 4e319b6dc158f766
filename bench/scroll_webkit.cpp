// A scroll through a long page in a bare WebKitGTK window under one hardware-
// acceleration policy: the page scrolls by 40 pixels every animation frame for 300
// frames, and the program prints the mean time between frames in milliseconds (the
// display's refresh interval when every frame keeps up), then exits.
//
//   scroll_webkit always|never
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr const char* kScroll = R"js(return new Promise((done) => {
    let frames = 0, first = 0;
    const step = (now) => {
      if (frames === 0) first = now;
      if (++frames > 300) return done((now - first) / 300);
      window.scrollBy(0, 40);
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }))js";

void on_scrolled(GObject* view, GAsyncResult* result, gpointer) {
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  std::printf("%.2f\n", value && jsc_value_is_number(value) ? jsc_value_to_double(value) : -1.0);
  if (value) g_object_unref(value);
  gtk_main_quit();
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(view, kScroll, -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_scrolled, nullptr);
}
} // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
  GtkWidget* view = webkit_web_view_new();
  webkit_settings_set_hardware_acceleration_policy(
      webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
      std::strcmp(argv[1], "never") == 0 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                         : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  gtk_container_add(GTK_CONTAINER(window), view);
  // A message list: text, a few styled boxes and rounded avatars per row.
  std::string page = "<!doctype html><style>.m{display:flex;gap:12px;padding:8px;border-bottom:"
                     "1px solid #ddd}.a{width:40px;height:40px;border-radius:50%;background:"
                     "linear-gradient(#48c,#8ce)}</style>";
  for (int i = 0; i < 2000; ++i)
    page += "<div class=m><div class=a></div><div><b>Sender " + std::to_string(i) +
            "</b><p>A message with a few words of text, number " + std::to_string(i) +
            ".</p></div></div>";
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "https://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
