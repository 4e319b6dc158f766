// A desktop without a notification area: no StatusNotifierWatcher on the bus, or one
// that no host has registered with. A close must leave the window where the user can
// reach it (minimised, back from the taskbar), and the close-to-tray behaviour comes
// back once a host can show the item. Needs a window manager, which minimises; one is
// started when the display has none.
#include <gtest/gtest.h>
// After gtest: X11's headers define macros (None, Bool) that gtest's names would meet.
#include <gdk/gdkx.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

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

std::string item_prefix() {
  return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-";
}

// Closes the window and waits for where the close put it, then brings it back.
void expect_close(GtkWindow* gtk_window, shell::Window& window, bool hides) {
  gtk_window_close(gtk_window);
  if (hides) {
    EXPECT_TRUE(pump_until([&] { return !window.is_visible().value(); }, 5000)) << "not hidden";
    EXPECT_FALSE(window.is_minimized().value());
  } else {
    // The taskbar, which presents the window, brings a minimised one back.
    EXPECT_TRUE(pump_until([&] { return window.is_minimized().value(); }, 5000)) << "not minimised";
    EXPECT_TRUE(window.is_visible().value());
  }
  gtk_window_present(gtk_window);
  EXPECT_TRUE(pump_until(
      [&] { return window.is_visible().value() && !window.is_minimized().value(); }, 5000));
}

// Whether anything shows the item decides where a close puts the window: nothing
// without a watcher, nothing with a watcher that no host has registered with (GNOME
// without an indicator extension), something once a host has.
TEST(NoTrayHostE2E, CloseMinimisesUntilAHostCanShowTheItem) {
  test::Service service;
  ASSERT_TRUE(service.ready());
  auto client = test::GtkClient::start();
  ASSERT_NE(client, nullptr);
  WindowManager manager;
  auto window = client->main();
  GtkWindow* gtk_window = test::toplevel_titled("Corvane");
  ASSERT_NE(gtk_window, nullptr);
  ASSERT_TRUE(pump_until([&] { return window->is_visible().value(); }, 5000));

  std::unique_ptr<test::SniWatcher> watcher, replacement;
  std::string item;
  struct Step {
    const char* what;
    std::function<void()> change;
    bool hides;
  };
  const Step steps[] = {
      {"no watcher", [] {}, false},
      {"a watcher without a host",
       [&] {
         watcher = std::make_unique<test::SniWatcher>(false);
         ASSERT_TRUE(watcher->ready());
         item = watcher->wait_for_item(item_prefix());
         ASSERT_FALSE(item.empty()) << "the item never registered";
       },
       false},
      {"a host registers", [&] { watcher->set_host(true); }, true},
      {"the host leaves", [&] { watcher->set_host(false); }, false},
      {"a watcher with a host takes over",
       [&] {
         replacement = std::make_unique<test::SniWatcher>(true);
         ASSERT_TRUE(replacement->ready());
         ASSERT_EQ(replacement->wait_for_item(item_prefix()), item);
       },
       true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    if (testing::Test::HasFatalFailure()) return;
    // Whatever the watcher said and answered has reached the item.
    for (const auto* w : {watcher.get(), replacement.get()}) {
      if (w) {
        ASSERT_TRUE(w->sync_with_item(item));
      }
    }
    expect_close(gtk_window, *window, step.hides);
  }
}

} // namespace
} // namespace corvane::app
