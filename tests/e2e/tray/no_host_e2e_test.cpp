// A desktop without a notification area: no StatusNotifierWatcher on the bus. A close
// must leave the window where the user can reach it (minimised, back from the taskbar),
// and the close-to-tray behaviour comes back once a watcher takes the item. Needs a
// window manager, which minimises; one is started when the display has none.
#include <gtest/gtest.h>
// After gtest: X11's headers define macros (None, Bool) that gtest's names would meet.
#include <gdk/gdkx.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "tests/support/e2e.hpp"
#include "tests/support/service.hpp"
#include "tests/support/sni_watcher.hpp"

extern char** environ;

namespace corvane::app {
namespace {

using test::pump_until;

// A window manager for the test's display, unless one runs already.
class WindowManager {
public:
  WindowManager() {
    GdkScreen* screen = gdk_screen_get_default();
    if (g_strcmp0(gdk_x11_screen_get_window_manager_name(screen), "unknown") != 0) return;
    char name[] = "openbox";
    char* argv[] = {name, nullptr};
    if (posix_spawnp(&pid_, "openbox", nullptr, nullptr, argv, environ) != 0) pid_ = 0;
    pump_until(
        [&] { return g_strcmp0(gdk_x11_screen_get_window_manager_name(screen), "unknown") != 0; },
        5000);
  }
  ~WindowManager() {
    if (pid_ <= 0) return; // nothing of ours to end
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

private:
  pid_t pid_ = 0;
};

TEST(NoTrayHostE2E, CloseMinimisesUntilAWatcherTakesTheItem) {
  test::Service service;
  ASSERT_TRUE(service.ready());
  auto client = test::GtkClient::start();
  ASSERT_NE(client, nullptr);
  WindowManager manager;
  auto window = client->main();
  GtkWindow* gtk_window = test::toplevel_titled("Corvane");
  ASSERT_NE(gtk_window, nullptr);
  ASSERT_TRUE(pump_until([&] { return window->is_visible().value(); }, 5000));

  // No watcher: the close minimises, and the taskbar (which presents the window)
  // brings it back.
  gtk_window_close(gtk_window);
  EXPECT_TRUE(pump_until([&] { return window->is_minimized().value(); }, 5000));
  EXPECT_TRUE(window->is_visible().value());
  gtk_window_present(gtk_window);
  EXPECT_TRUE(pump_until([&] { return !window->is_minimized().value(); }, 5000));

  // A watcher takes the item: closing hides the window again.
  test::SniWatcher watcher;
  ASSERT_TRUE(watcher.ready());
  ASSERT_FALSE(watcher.wait_for_item("org.kde.StatusNotifierItem-").empty());
  test::pump_for(200); // the registration's reply
  gtk_window_close(gtk_window);
  EXPECT_TRUE(pump_until([&] { return !window->is_visible().value(); }, 5000));
  EXPECT_FALSE(window->is_minimized().value());
}

} // namespace
} // namespace corvane::app
