// The tray when the desktop's StatusNotifierWatcher is missing, and when it goes away
// and comes back (a panel that restarts): the client runs on without one, and its item
// registers again with the next, showing what changed meanwhile. And the whole session
// bus going away and coming back: the client runs on, and its tray item and its
// notifications work on the new bus.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "desktop/tray.hpp"
#include "tests/e2e/faults/notification_peer.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/e2e.hpp"
#include "tests/support/service.hpp"
#include "tests/support/sni_watcher.hpp"
#include "tests/support/temp_dir.hpp"

extern char** environ;

namespace corvane::test {
namespace {

std::string item_prefix() {
  return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-";
}

std::string tooltip_of(const std::string& item) {
  g_autoptr(GVariant) tip =
      bus_property(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ToolTip");
  if (!tip) return "no tooltip";
  const char* title = nullptr;
  g_variant_get(tip, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
  return title;
}

bool set_unread(GtkClient& client, int count) {
  return run_js(client.view(), "return await corvane.invoke('set_unread_count', {count: " +
                                   std::to_string(count) + "});") == "null";
}

TEST(TrayFaults, WithoutAWatcherAndAcrossARestartOfItTheItemRegistersAgain) {
  Service service;
  ASSERT_TRUE(service.ready());
  // No watcher on the bus: the client starts and serves its page all the same.
  auto client = GtkClient::start();
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->open("/inbox", "inbox"));
  EXPECT_TRUE(set_unread(*client, 3));
  EXPECT_EQ(client->main()->title().value(), "(3) Corvane");

  std::string item;
  {
    SniWatcher first;
    ASSERT_TRUE(first.ready());
    item = first.wait_for_item(item_prefix());
    ASSERT_FALSE(item.empty()) << "the item never registered with a watcher that came later";
    EXPECT_EQ(tooltip_of(item), "Corvane \u2014 3 unread");
  } // the watcher goes away, as a panel that crashes

  // Meanwhile the page goes on, and the unread count changes.
  pump_for(500);
  EXPECT_TRUE(set_unread(*client, 5));
  EXPECT_TRUE(client->open("/chat", "chat"));
  EXPECT_EQ(client->main()->title().value(), "(5) Corvane");

  for (int restart = 1; restart <= 2; ++restart) {
    SCOPED_TRACE("restart " + std::to_string(restart));
    SniWatcher again;
    ASSERT_TRUE(again.ready());
    EXPECT_EQ(again.wait_for_item(item_prefix()), item) << "the item did not register again";
    EXPECT_EQ(again.registered().size(), 1u);
    EXPECT_EQ(tooltip_of(item), "Corvane \u2014 5 unread");
  }
  EXPECT_EQ(run_js(client->view(), "return await corvane.invoke('app:name');"), "\"Corvane\"");
}

// A session bus of the test's own, made from the suite's bus configuration on an
// address in a private folder, that the test ends and starts again on that address,
// as a desktop session's bus restarts.
class RestartableBus {
public:
  RestartableBus() : dir_(make_temp_dir("corvane-bus")) {
    if (!dir_.empty()) address_ = "unix:path=" + (dir_ / "bus").string();
  }
  ~RestartableBus() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  const std::string& address() const { return address_; }

  // True once the bus listens: it prints its address when it does.
  bool start() {
    if (address_.empty() || pid_ > 0) return false;
    g_autofree char* program = g_find_program_in_path("dbus-daemon");
    int pipe_fds[2];
    if (!program || pipe(pipe_fds) != 0) return false;
    const std::string config = std::string("--config-file=") + CORVANE_TEST_BUS_CONFIG;
    const std::string address = "--address=" + address_;
    const char* argv[] = {program,    config.c_str(),      address.c_str(),
                          "--nofork", "--print-address=3", "--nopidfile",
                          nullptr};
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      // Only what is safe between fork and exec. The bus ends with this test, even
      // one that a signal ends, and keeps none of its output streams open.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      close(pipe_fds[0]); // it may be descriptor 3 itself
      dup2(pipe_fds[1], 3);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execv(program, const_cast<char**>(argv));
      _exit(127);
    }
    close(pipe_fds[1]);
    if (pid > 0) pid_ = pid;
    std::string printed;
    pollfd ready{pipe_fds[0], POLLIN, 0};
    char buffer[256];
    // The engine's processes end now and then: their signals interrupt the wait.
    while (pid_ > 0 && printed.find('\n') == std::string::npos) {
      const int polled = poll(&ready, 1, 10000);
      if (polled < 0 && errno == EINTR) continue;
      if (polled != 1) break;
      const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      printed.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipe_fds[0]);
    return printed.rfind(address_, 0) == 0;
  }

  // The bus ends as it does at a restart; its clients see their connections close.
  void stop() {
    if (pid_ <= 0) return; // nothing of ours runs
    signal_child(pid_, SIGTERM);
    while (wait_child(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
  }

private:
  std::filesystem::path dir_;
  std::string address_;
  pid_t pid_ = 0;
};

std::string unread_tooltip(int count) {
  return "Corvane \u2014 " + std::to_string(count) + " unread";
}

// One test a process: the bus's address is set before anything in it meets a bus.
class SessionBusRestart : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(bus.start());
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    ASSERT_TRUE(service.ready());
  }

  RestartableBus bus;
  Service service;
};

// GDBus ends a process whose session bus goes away, unless told otherwise; the client
// must live on, and come back on the next bus with its item, what the item showed, and
// its notifications.
TEST_F(SessionBusRestart, TheClientRunsOnAndWorksOnTheNewBus) {
  auto client = GtkClient::start();
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->open("/inbox", "inbox"));
  ASSERT_TRUE(client->main()->hide().ok()); // so that notify_desktop shows

  std::string item;
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("bus " + std::to_string(run));
    if (run > 1) {
      bus.stop();
      ASSERT_TRUE(bus.start());
    }
    SniWatcher watcher;
    ASSERT_TRUE(watcher.ready());
    const std::string registered = watcher.wait_for_item(item_prefix());
    ASSERT_FALSE(registered.empty()) << "the item never registered on this bus";
    if (item.empty()) item = registered;
    EXPECT_EQ(registered, item);
    EXPECT_EQ(tooltip_of(item), run == 1 ? "Corvane" : unread_tooltip(run - 1));
    EXPECT_TRUE(pump_until([&] { return desktop::tray_is_shown(client->app()); }, 5000));

    // The engine's network process, which GIO ends with the bus, is started again by
    // the engine: a call of the page made meanwhile may be lost.
    ASSERT_TRUE(pump_until([&] { return set_unread(*client, run); }, 30000))
        << "the page's calls are no longer answered";
    EXPECT_EQ(tooltip_of(item), unread_tooltip(run));

    NotificationPeer server(NotificationPeer::Mode::answer);
    ASSERT_TRUE(server.ready());
    const std::string title = "on bus " + std::to_string(run);
    EXPECT_EQ(run_js(client->view(), "return await corvane.invoke('notify_desktop', {title: '" +
                                         title + "', body: 'b'});"),
              "null");
    ASSERT_TRUE(pump_until([&] { return !server.summaries().empty(); }, 10000))
        << "no notification reached the server on this bus";
    EXPECT_EQ(server.summaries(), std::vector<std::string>{title});
  }
}

// The real executable, whose bus connection GIO used to end with status 143: it runs
// on across two restarts of its bus, registers on each new one, and quits from there.
TEST_F(SessionBusRestart, TheExecutableRunsOnAndQuitsFromTheNewBus) {
  const std::string program = std::string(CORVANE_BUILD_DIR) + "/corvane";
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t child = -1;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = -1;
  const auto exited = [&] { return wait_child(child, &status, WNOHANG) == child; };
  const std::string prefix = "org.kde.StatusNotifierItem-" + std::to_string(child) + "-";

  std::string item;
  for (int run = 1; run <= 3 && !exited(); ++run) {
    SCOPED_TRACE("bus " + std::to_string(run));
    if (run > 1) {
      bus.stop();
      if (!bus.start()) break;
    }
    SniWatcher watcher;
    item = watcher.ready() ? watcher.wait_for_item(prefix) : "";
    EXPECT_FALSE(item.empty()) << "the client's item never registered on this bus";
    if (run == 3 && !item.empty()) {
      EXPECT_TRUE(choose_quit(item));
    }
  }
  const bool ended = pump_until(exited, 10000);
  if (!ended) {
    signal_child(child, SIGKILL);
    wait_child(child, &status, 0);
  }
  ASSERT_TRUE(ended) << "the client did not end after Quit Corvane";
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace corvane::test
