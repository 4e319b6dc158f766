// The real client twice: a first instance on the substitute service under Xvfb, and
// second launches (by hand and through the desktop's default handler) that hand
// their links to it. A test StatusNotifierWatcher on the session bus stands in for
// the desktop's tray host where a test counts tray icons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/integration/instance/process.hpp"
#include "tests/support/e2e.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/service.hpp"
#include "tests/support/sni_watcher.hpp"
#include "tests/support/temp_dir.hpp"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

class FirstInstance : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(service.ready());
    first = spawn({{client_binary()}, env, {}});
    ASSERT_TRUE(eventually([&] { return seen("GET /"); })) << "the first instance did not load";
  }
  void TearDown() override {
    signal_child(first, SIGTERM);
    wait_exit(first, 10s);
  }

  bool seen(const std::string& request) const {
    const auto lines = service.requests();
    return std::find(lines.begin(), lines.end(), request) != lines.end();
  }
  // A second launch; its exit status.
  std::optional<int> launch(const std::string& link) {
    return wait_exit(spawn({{client_binary(), link}, env, {}}), 30s);
  }

  Service service;
  // The first instance's and the launches' environment, besides the test's own.
  std::vector<std::pair<std::string, std::string>> env;
  pid_t first = -1;
};

TEST_F(FirstInstance, ASecondLaunchHandsItsLinkOverAndEnds) {
  EXPECT_EQ(launch("corvane://inbox"), 0);
  EXPECT_TRUE(eventually([&] { return seen("GET /inbox"); }));
  EXPECT_EQ(wait_child(first, nullptr, WNOHANG), 0) << "the first instance is still running";
}

TEST_F(FirstInstance, TwoLaunchesInSuccessionEndOnTheLaterPage) {
  EXPECT_EQ(launch("corvane://inbox"), 0);
  EXPECT_EQ(launch("corvane://chat"), 0);
  ASSERT_TRUE(eventually([&] { return seen("GET /chat"); }));
  std::this_thread::sleep_for(500ms); // nothing else may follow
  // The later route may cancel the earlier load before its request leaves, so
  // "/inbox" need not appear; when it does, it comes first.
  // The pages' requests only: the update check follows the first page's load, at a time
  // of its own.
  auto lines = service.requests();
  std::erase(lines, "GET /desktop/windows/latest.json");
  const auto chat = std::find(lines.begin(), lines.end(), "GET /chat");
  EXPECT_EQ(std::find(chat, lines.end(), "GET /inbox"), lines.end());
  EXPECT_EQ(lines.back(), "GET /chat");
}

TEST_F(FirstInstance, GioOpenReachesTheRunningClientThroughTheDesktopEntry) {
  // A private data and configuration folder, so that only our entry handles the scheme.
  char name[] = "/tmp/corvane-gio-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::filesystem::path root = name;
  std::filesystem::create_directories(root / "data/applications");
  std::filesystem::create_directories(root / "config");
  std::ofstream(root / "data/applications/corvane-test.desktop")
      << "[Desktop Entry]\nType=Application\nName=Corvane\nExec=" << client_binary()
      << " %u\nMimeType=x-scheme-handler/corvane;\n";
  std::ofstream(root / "config/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/corvane=corvane-test.desktop\n";

  const pid_t gio = spawn({{"/usr/bin/gio", "open", "corvane://chat"},
                           {{"XDG_DATA_HOME", root / "data"}, {"XDG_CONFIG_HOME", root / "config"}},
                           {}});
  EXPECT_EQ(wait_exit(gio, 30s), 0);
  EXPECT_TRUE(eventually([&] { return seen("GET /chat"); }));
  std::filesystem::remove_all(root);
}

// The first instance with a runtime folder of its own, which a test may clean away.
class FirstInstanceWithItsOwnRuntimeFolder : public FirstInstance {
protected:
  FirstInstanceWithItsOwnRuntimeFolder() : runtime(make_temp_dir("corvane-runtime")) {
    env = {{"XDG_RUNTIME_DIR", runtime}};
  }
  ~FirstInstanceWithItsOwnRuntimeFolder() override {
    if (!runtime.empty()) std::filesystem::remove_all(runtime);
  }

  const std::filesystem::path runtime;
};

// A logout's or a tidying script's cleaning of the runtime folder takes the lock file
// and the socket from under the running client. Launches still reach it, while the
// folder is gone and once it is made again, and none of them becomes a second client
// (which would not end).
TEST_F(FirstInstanceWithItsOwnRuntimeFolder, CleaningTheFolderLosesNoLinkAndStartsNoSecondClient) {
  ASSERT_FALSE(runtime.empty());
  std::filesystem::remove_all(runtime);
  EXPECT_EQ(launch("corvane://chat"), 0);
  EXPECT_TRUE(eventually([&] { return seen("GET /chat"); })) << "the link was lost";

  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  EXPECT_EQ(launch("corvane://inbox"), 0) << "a second client started";
  EXPECT_TRUE(eventually([&] { return seen("GET /inbox"); })) << "the link was lost";
  EXPECT_EQ(wait_child(first, nullptr, WNOHANG), 0) << "the first instance is still running";
}

// The first instance with a tray host on the bus, its item registered.
class FirstInstanceInTray : public FirstInstance {
protected:
  void SetUp() override {
    ASSERT_TRUE(watcher.ready());
    FirstInstance::SetUp();
    ASSERT_FALSE(watcher.wait_for_item(item_prefix(first)).empty())
        << "the first instance's item never registered";
  }

  static std::string item_prefix(pid_t pid) {
    return "org.kde.StatusNotifierItem-" + std::to_string(pid) + "-";
  }

  // A second launch with `args` after the program path; its exit status. The bus is
  // served meanwhile, so that the watcher would hear a second item.
  std::optional<int> launch(std::vector<std::string> args) {
    args.insert(args.begin(), client_binary());
    const pid_t pid = spawn({args, {}, {}});
    int status = 0;
    if (!pump_until([&] { return wait_child(pid, &status, WNOHANG) == pid; }, 30000)) {
      signal_child(pid, SIGKILL);
      wait_child(pid, nullptr, 0);
      return std::nullopt;
    }
    return WIFEXITED(status) ? std::optional(WEXITSTATUS(status)) : std::nullopt;
  }

  SniWatcher watcher;
};

// How fast a second launch ends is measured in bench/second_launch_bench.
TEST_F(FirstInstanceInTray, ASecondLaunchEndsWithStatusZeroAndAddsNoTrayIcon) {
  const std::vector<std::string> cases[] = {{}, {"corvane://inbox"}, {"not a link"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args.front());
    EXPECT_EQ(launch(args), 0);
  }
  EXPECT_TRUE(eventually([&] { return seen("GET /inbox"); }));
  // Anything a second launch had sent the watcher is delivered by now.
  pump_for(500);
  ASSERT_EQ(watcher.registered().size(), 1u);
  EXPECT_EQ(watcher.registered().front().rfind(item_prefix(first), 0), 0u);
  EXPECT_EQ(wait_child(first, nullptr, WNOHANG), 0) << "the first instance is still running";
}

} // namespace
} // namespace corvane::test
