// The real backend: a GTK window with WebKit on the substitute service, under Xvfb.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "app/setup.hpp"
#include "app/startup.hpp"
#include "shell/builder.hpp"
#include "shell/gtk/loader.hpp"
#include "tests/support/service.hpp"

namespace corvane::app {
namespace {

using config::kBuild;

// Runs the GLib main context until `done` or the deadline.
bool pump_until(const std::function<bool()>& done, int timeout_ms = 20000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

GtkWindow* toplevel_titled(const char* title) {
  GList* all = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = all; l; l = l->next)
    if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), title) == 0)
      found = GTK_WINDOW(l->data);
  g_list_free(all);
  return found;
}

WebKitWebView* view_of(GtkWindow* window) {
  return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window)));
}

bool page_title_is(WebKitWebView* view, const char* title) {
  return !webkit_web_view_is_loading(view) &&
         g_strcmp0(webkit_web_view_get_title(view), title) == 0;
}

int count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

TEST(MainWindowE2E, ShowsTheServiceAndHidesOnClose) {
  test::Service service;
  ASSERT_TRUE(service.ready());
  const char* scale_env = std::getenv("GDK_SCALE");
  const std::uint32_t scale = scale_env ? static_cast<std::uint32_t>(std::atoi(scale_env)) : 1;

  shell::Builder builder(shell::gtk::runtime_factory({kBuild.app_id, kBuild.product_name, kBuild.trusted_test_certificate}),
                         {"corvane"});
  auto origin = *url::Url::parse(kBuild.prod_origin);
  install_facilities(builder, kBuild, origin, false);
  auto built = builder.build();
  ASSERT_TRUE(built.ok()) << built.error().message;
  shell::Application& app = built->app();
  auto quit = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(setup(app, {origin, quit, false}).ok());

  GtkWindow* gtk_window = toplevel_titled("Corvane");
  ASSERT_NE(gtk_window, nullptr);
  WebKitWebView* view = view_of(gtk_window);
  ASSERT_TRUE(pump_until([&] { return page_title_is(view, "Home"); }))
      << "the root page did not load over HTTPS";
  EXPECT_STREQ(webkit_web_view_get_uri(view), (test::Service::origin() + "/").c_str());

  auto window = app.get_window("main");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->title().value(), "Corvane");
  EXPECT_EQ(window->scale_factor().value(), scale);
  const shell::PhysicalSize expected{1280 * scale, 860 * scale};
  EXPECT_TRUE(pump_until([&] { return window->inner_size().value() == expected; }, 5000))
      << window->inner_size().value().width << "x" << window->inner_size().value().height;
  EXPECT_TRUE(window->is_visible().value());

  pump_until([] { return false; }, 700);  // let the page paint before the screenshot
  const std::string shot = std::string(CORVANE_BUILD_DIR) + "/e2e-main-window-scale" +
                           std::to_string(scale) + ".png";
  EXPECT_EQ(std::system(("import -window root " + shot).c_str()), 0);

  // A close request hides the window; the client and the page stay.
  gtk_window_close(gtk_window);
  EXPECT_TRUE(pump_until([&] { return !window->is_visible().value(); }, 5000));
  EXPECT_EQ(app.get_window("main"), window);
  pump_until([] { return false; }, 300);
  EXPECT_TRUE(page_title_is(view, "Home"));
  EXPECT_EQ(count(service.requests(), "GET /"), 1) << "the page was loaded again";
}

}  // namespace
}  // namespace corvane::app
