// The real client twice: a first instance on the substitute service under Xvfb, and
// second launches (by hand and through the desktop's default handler) that hand
// their links to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/integration/instance/process.hpp"
#include "tests/support/service.hpp"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class FirstInstance : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(service.ready());
    first = spawn({{client_binary()}, {}, {}});
    ASSERT_TRUE(eventually([&] { return seen("GET /"); })) << "the first instance did not load";
  }
  void TearDown() override {
    kill(first, SIGTERM);
    wait_exit(first, 10s);
  }

  bool seen(const std::string& request) const {
    const auto lines = service.requests();
    return std::find(lines.begin(), lines.end(), request) != lines.end();
  }
  // A second launch; its exit status.
  std::optional<int> launch(const std::string& link) {
    return wait_exit(spawn({{client_binary(), link}, {}, {}}), 30s);
  }

  Service service;
  pid_t first = -1;
};

TEST_F(FirstInstance, ASecondLaunchHandsItsLinkOverAndEnds) {
  EXPECT_EQ(launch("corvane://inbox"), 0);
  EXPECT_TRUE(eventually([&] { return seen("GET /inbox"); }));
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first instance is still running";
}

TEST_F(FirstInstance, TwoLaunchesInSuccessionEndOnTheLaterPage) {
  EXPECT_EQ(launch("corvane://inbox"), 0);
  EXPECT_EQ(launch("corvane://chat"), 0);
  ASSERT_TRUE(eventually([&] { return seen("GET /chat"); }));
  std::this_thread::sleep_for(500ms); // nothing else may follow
  // The later route may cancel the earlier load before its request leaves, so
  // "/inbox" need not appear; when it does, it comes first.
  const auto lines = service.requests();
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

} // namespace
} // namespace corvane::test
