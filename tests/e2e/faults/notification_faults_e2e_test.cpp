// Notifications while the desktop's notification server misbehaves: none on the bus,
// one that takes seconds to answer, one that answers with errors, and a page that
// floods notify_desktop with huge texts. The page's calls keep being answered, the
// event loop keeps turning, and what a server is there to receive reaches it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/faults/notification_peer.hpp"
#include "tests/support/e2e.hpp"
#include "tests/support/service.hpp"

namespace corvane::test {
namespace {

constexpr int kBurst = 20;

// Sends `count` notifications titled prefix0, prefix1, ... and resolves with how many
// of the page's calls were answered without an error.
std::string burst(const std::string& prefix, int count) {
  return "const calls = [];\n"
         "for (let i = 0; i < " +
         std::to_string(count) +
         "; ++i)\n"
         "  calls.push(corvane.invoke('notify_desktop', {title: '" +
         prefix +
         "' + i, body: 'body ' + i}));\n"
         "const outcomes = await Promise.allSettled(calls);\n"
         "return outcomes.filter((o) => o.status === 'fulfilled').length;";
}

std::vector<std::string> titles(const std::string& prefix, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i)
    out.push_back(prefix + std::to_string(i));
  return out;
}

// The resident memory of this process (the client's UI process), in KiB.
long resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

class NotificationFaults : public testing::Test {
protected:
  static void SetUpTestSuite() {
    service_ = new Service();
    ASSERT_TRUE(service_->ready());
    client_ = GtkClient::start().release();
    ASSERT_NE(client_, nullptr);
    ASSERT_TRUE(client_->open("/inbox", "inbox"));
    // Notifications go out only while the user does not look at the window.
    ASSERT_TRUE(client_->main()->hide().ok());
    ASSERT_TRUE(pump_until([] { return !client_->main()->is_visible().value(); }, 5000));
  }
  static void TearDownTestSuite() { delete service_; }

  void SetUp() override { ASSERT_NE(client_, nullptr); }

  // A page command answered right now, while whatever fault is set up lasts.
  static bool page_command_answers() {
    return run_js(client_->view(), "return await corvane.invoke('app:name');") == "\"Corvane\"";
  }

  static inline Service* service_ = nullptr;
  static inline GtkClient* client_ = nullptr;
};

TEST_F(NotificationFaults, WithoutAServerThePageIsAnsweredAndALaterServerGetsWhatFollows) {
  EXPECT_EQ(run_js(client_->view(), burst("unheard ", kBurst)), std::to_string(kBurst));
  EXPECT_TRUE(page_command_answers());
  pump_for(500); // room for the bus's refusals to come back

  NotificationPeer server(NotificationPeer::Mode::answer);
  ASSERT_TRUE(server.ready());
  EXPECT_EQ(run_js(client_->view(), burst("heard ", 1)), "1");
  ASSERT_TRUE(pump_until([&] { return !server.summaries().empty(); }, 10000));
  pump_for(200);
  EXPECT_EQ(server.summaries(), titles("heard ", 1));
}

TEST_F(NotificationFaults, ASlowServerHoldsUpNothingAndGetsEveryNotification) {
  NotificationPeer server(NotificationPeer::Mode::slow);
  ASSERT_TRUE(server.ready());
  // Every call of the page is answered before the server has answered any of them.
  EXPECT_EQ(run_js(client_->view(), burst("slow ", kBurst)), std::to_string(kBurst));
  EXPECT_TRUE(page_command_answers());
  EXPECT_GT(server.outstanding(), 0u) << "the client waited for the server's answers";

  ASSERT_TRUE(pump_until([&] { return server.summaries().size() == kBurst; }, 20000));
  EXPECT_EQ(server.summaries(), titles("slow ", kBurst)) << "in the page's order, none lost";
  ASSERT_TRUE(pump_until([&] { return server.outstanding() == 0; }, 30000));
  EXPECT_TRUE(page_command_answers());
}

TEST_F(NotificationFaults, AServerAnsweringErrorsGetsEveryNotificationAndThePageGoesOn) {
  NotificationPeer server(NotificationPeer::Mode::error);
  ASSERT_TRUE(server.ready());
  EXPECT_EQ(run_js(client_->view(), burst("refused ", kBurst)), std::to_string(kBurst));
  // The standard interface too: the page's notification still reports it was shown.
  EXPECT_EQ(run_js(client_->view(), R"js(
      return await new Promise((resolve) => {
        const n = new Notification("standard", {body: "refused"});
        n.onshow = () => resolve("show");
        n.onerror = () => resolve("error");
      });)js"),
            "\"show\"");
  ASSERT_TRUE(pump_until([&] { return server.summaries().size() == kBurst + 1; }, 20000));
  auto expected = titles("refused ", kBurst);
  expected.push_back("standard");
  EXPECT_EQ(server.summaries(), expected);
  EXPECT_TRUE(page_command_answers());
}

// Every other call carries two 1 MiB texts, which the bridge refuses whole; the others
// come as close to its limit as they can, and the desktop is handed their first
// scalar values only. Nothing of either stays behind in this process.
TEST_F(NotificationFaults, AFloodOfHugeTextsKeepsTheLoopTurningAndMemoryBounded) {
  NotificationPeer server(NotificationPeer::Mode::answer);
  ASSERT_TRUE(server.ready());
  const std::string flood = R"js(
      const huge = "x".repeat(1 << 20), half = "y".repeat(500 * 1024);
      const calls = [];
      for (let i = 0; i < %COUNT%; ++i)
        calls.push(corvane.invoke("notify_desktop", i % 2 ? {title: huge, body: huge}
                                                          : {title: i + half, body: half}));
      const outcomes = await Promise.allSettled(calls);
      const shown = outcomes.filter((o) => o.status === "fulfilled").length;
      return shown + "/" + (outcomes.length - shown);)js";
  auto run_flood = [&](int count) {
    std::string script = flood;
    script.replace(script.find("%COUNT%"), 7, std::to_string(count));
    return run_js(client_->view(), script);
  };
  // A first round brings every buffer and cache to its working size.
  ASSERT_EQ(run_flood(20), "\"10/10\"");
  ASSERT_TRUE(pump_until([&] { return server.summaries().size() == 10; }, 30000));
  pump_for(500);
  const long before = resident_kib();

  constexpr int kRounds = 10, kCalls = 10; // 150 MiB of text through the bridge
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_EQ(run_flood(kCalls), "\"5/5\"") << "round " << round;
    EXPECT_TRUE(page_command_answers()) << "round " << round;
  }
  ASSERT_TRUE(
      pump_until([&] { return server.summaries().size() == 10 + kRounds * kCalls / 2; }, 60000));
  pump_for(500);
  const long after = resident_kib();
  ASSERT_GT(before, 0);
  // Generous: a leak of the texts alone would be hundreds of MiB.
  EXPECT_LT(after - before, 64 * 1024) << "KiB before " << before << ", after " << after;
  for (const auto& summary : server.summaries())
    EXPECT_LE(summary.size(), 120u);
  for (const auto& body : server.bodies())
    EXPECT_LE(body.size(), 500u);
}

} // namespace
} // namespace corvane::test
