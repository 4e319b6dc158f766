// The real backend: a GTK window with WebKit on the substitute service, under Xvfb.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/setup.hpp"
#include "app/startup.hpp"
#include "shell/builder.hpp"
#include "tests/support/e2e.hpp"
#include "tests/support/service.hpp"
#include "tests/support/sni_watcher.hpp"

namespace corvane::app {
namespace {

using config::kBuild;
using test::pump_for;

int count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

TEST(MainWindowE2E, ShowsTheServiceAndHidesOnClose) {
  test::Service service;
  ASSERT_TRUE(service.ready());
  // A tray host, without which a close would minimise the window instead.
  test::SniWatcher watcher;
  ASSERT_TRUE(watcher.ready());
  const char* scale_env = std::getenv("GDK_SCALE");
  const std::uint32_t scale = scale_env ? static_cast<std::uint32_t>(std::atoi(scale_env)) : 1;

  shell::Builder builder(test::gtk_factory(), {"corvane"});
  auto origin = *url::Url::parse(kBuild.prod_origin);
  install_facilities(builder, kBuild, origin, nullptr);
  auto built = builder.build();
  ASSERT_TRUE(built.ok()) << built.error().message;
  shell::Application& app = built->app();
  auto quit = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(setup(app, {origin, quit, false}).ok());

  GtkWindow* gtk_window = test::toplevel_titled("Corvane");
  ASSERT_NE(gtk_window, nullptr);
  WebKitWebView* view = test::view_of(gtk_window);
  ASSERT_TRUE(test::pump_until([&] { return test::page_loaded(view, "Home"); }))
      << "the root page did not load over HTTPS";
  EXPECT_STREQ(webkit_web_view_get_uri(view), (test::Service::origin() + "/").c_str());

  auto window = app.get_window("main");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->title().value(), "Corvane");
  EXPECT_EQ(window->scale_factor().value(), scale);
  const corvane::PhysicalSize expected{1280 * scale, 860 * scale};
  EXPECT_TRUE(test::pump_until([&] { return window->inner_size().value() == expected; }, 5000))
      << window->inner_size().value().width << "x" << window->inner_size().value().height;
  EXPECT_TRUE(window->is_visible().value());

  pump_for(700); // let the page paint before the screenshot
  const std::string shot =
      std::string(CORVANE_BUILD_DIR) + "/e2e-main-window-scale" + std::to_string(scale) + ".png";
  EXPECT_EQ(std::system(("import -window root " + shot).c_str()), 0);

  // A close request hides the window; the client and the page stay.
  ASSERT_FALSE(watcher.wait_for_item("org.kde.StatusNotifierItem-").empty());
  pump_for(200); // the registration's reply
  gtk_window_close(gtk_window);
  EXPECT_TRUE(test::pump_until([&] { return !window->is_visible().value(); }, 5000));
  EXPECT_EQ(app.get_window("main"), window);
  pump_for(300);
  EXPECT_TRUE(test::page_loaded(view, "Home"));
  EXPECT_EQ(count(service.requests(), "GET /"), 1) << "the page was loaded again";
}

// What waits for the first page (the update check) waits for the start page itself,
// not for the empty page the view has before it.
TEST(MainWindowE2E, TheFirstPageLoadedEventIsTheStartPage) {
  test::Service service;
  ASSERT_TRUE(service.ready());
  shell::Builder builder(test::gtk_factory(), {"corvane", "corvane://inbox"});
  auto origin = *url::Url::parse(kBuild.prod_origin);
  install_facilities(builder, kBuild, origin, nullptr);
  auto built = builder.build();
  ASSERT_TRUE(built.ok()) << built.error().message;
  shell::Application& app = built->app();
  ASSERT_TRUE(setup(app, {origin, std::make_shared<std::atomic<bool>>(false), false}).ok());
  WebKitWebView* view = test::view_of(test::toplevel_titled("Corvane"));
  std::vector<std::string> loaded; // the view's address at each event
  app.get_window("main")->on_event([&](shell::WindowEvent& event) {
    if (event.kind() == shell::WindowEvent::Kind::page_loaded)
      loaded.push_back(webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : "");
  });
  ASSERT_TRUE(
      test::pump_until([&] { return !loaded.empty() && test::page_loaded(view, "inbox"); }));
  EXPECT_EQ(loaded, std::vector<std::string>{test::Service::origin() + "/inbox"});
}

// Context switches of one thread of this process so far.
long switches_of(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
  long total = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("ctxt_switches:") != std::string::npos)
      total += std::atol(line.c_str() + line.find(':') + 1);
  return total;
}

// The thread waits in the kernel on a futex, as a condition variable does; the kernel
// names the call only once the thread is off its processor.
bool blocked_on_futex(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string call;
  in >> call;
  return call == std::to_string(SYS_futex);
}

// A client hidden in the tray sits idle for hours after its update task: the thread
// that ran it must sleep until the next task instead of waking on a timeout.
TEST(BackgroundPoolE2E, AnIdleWorkerSleepsUntilTheNextTask) {
  shell::Builder builder(test::gtk_factory(), {"corvane"});
  auto built = builder.build();
  ASSERT_TRUE(built.ok()) << built.error().message;
  shell::Application& app = built->app();
  std::atomic<pid_t> worker{0};
  app.spawn([&] { worker = static_cast<pid_t>(syscall(SYS_gettid)); });
  ASSERT_TRUE(test::pump_until([&] { return worker != 0; }, 5000));
  ASSERT_TRUE(test::pump_until([&] { return blocked_on_futex(worker); }, 5000))
      << "the worker did not go to sleep";
  const long asleep = switches_of(worker);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(switches_of(worker), asleep) << "the idle worker woke without a task";

  std::atomic<bool> ran{false};
  app.spawn([&] { ran = true; });
  EXPECT_TRUE(test::pump_until([&] { return ran.load(); }, 5000));
}

} // namespace
} // namespace corvane::app
