// The real client as a first instance under Xvfb, its hand-over socket crowded by
// hostile peers of the same user, and real second launches arriving meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "corvane/config.hpp"
#include "tests/integration/instance/peer.hpp"
#include "tests/integration/instance/process.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/service.hpp"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

class CrowdedFirstInstance : public testing::Test {
protected:
  void SetUp() override {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(runtime) << "run under scripts/e2e-env";
    socket_path = std::string(runtime) + "/" + std::string(config::kBuild.app_id) + ".socket";
    ASSERT_TRUE(service.ready());
    first = spawn({{client_binary()}, {}, {}});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(eventually([&] { return seen("GET /"); }, 20s))
        << "the first instance did not load";
  }
  void TearDown() override {
    if (first <= 0) return;
    signal_child(first, SIGTERM);
    wait_exit(first, 10s);
  }

  bool seen(const std::string& request) const {
    const auto lines = service.requests();
    return std::find(lines.begin(), lines.end(), request) != lines.end();
  }

  Service service;
  pid_t first = -1;
  std::string socket_path;
};

TEST_F(CrowdedFirstInstance, EveryLaunchIsHandedOverAtOnceAndInOrder) {
  std::vector<std::unique_ptr<HostilePeer>> hostile;
  for (const auto& peer : hostile_bytes()) {
    hostile.push_back(std::make_unique<HostilePeer>(socket_path, peer.bytes));
    ASSERT_TRUE(hostile.back()->connected()) << peer.what;
  }

  // The peers keep their connections open. Served one at a time, the silent ones
  // alone would hold every launch past its own wait; the link would follow long
  // after the launch had given up.
  const struct {
    const char* link;
    const char* request;
  } launches[] = {{"corvane://inbox", "GET /inbox"}, {"corvane://chat", "GET /chat"}};
  for (const auto& launch : launches) {
    EXPECT_EQ(wait_exit(spawn({{client_binary(), launch.link}, {}, {}}), 30s), 0) << launch.link;
    // Generous for a loaded machine, yet short of what one silent peer served at a
    // time would cost (10 s each).
    EXPECT_TRUE(eventually([&] { return seen(launch.request); }, 12s))
        << launch.link << " was not opened while the peers held their connections";
  }
  const auto lines = service.requests();
  const auto inbox = std::find(lines.begin(), lines.end(), "GET /inbox");
  EXPECT_NE(std::find(inbox, lines.end(), "GET /chat"), lines.end()) << "in the launches' order";

  for (std::size_t i = 0; i < hostile.size(); ++i)
    EXPECT_TRUE(hostile[i]->dropped_within(10s)) << hostile_bytes()[i].what;
  EXPECT_EQ(wait_child(first, nullptr, WNOHANG), 0) << "the first instance is still running";
}

} // namespace
} // namespace corvane::test
