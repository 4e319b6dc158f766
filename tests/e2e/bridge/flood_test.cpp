// A page that floods the bridge: thousands of calls in flight at once, each of which
// must be answered exactly once, while the event loop keeps running other work.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/e2e.hpp"
#include "tests/support/service.hpp"

namespace corvane::app {
namespace {

using test::pump_until;

constexpr int kCalls = 4000;
constexpr int kBadEvery = 10; // every tenth call carries a count the decoder refuses

// Starts every call at once; each answer must be the one its own call asked for.
constexpr const char* kFlood = R"js(
  const calls = %CALLS%, badEvery = %BAD%;
  const state = { resolved: 0, rejected: 0, wrong: [] };
  window.flood = state;
  for (let i = 0; i < calls; ++i) {
    const bad = i % badEvery === 0;
    corvane.invoke("set_unread_count", { count: bad ? -1 : i }).then(
      (value) => { if (value !== null || bad) state.wrong.push(i); ++state.resolved; },
      (error) => { if (!bad || !error.message.includes('"count"')) state.wrong.push(i);
                   ++state.rejected; });
  }
  return calls;)js";

std::string flood_script() {
  std::string script = kFlood;
  auto put = [&script](std::string_view key, int value) {
    script.replace(script.find(key), key.size(), std::to_string(value));
  };
  put("%CALLS%", kCalls);
  put("%BAD%", kBadEvery);
  return script;
}

class FloodE2E : public testing::Test {
protected:
  static void SetUpTestSuite() {
    service_ = new test::Service();
    ASSERT_TRUE(service_->ready());

    // Notes, for each call that reaches the dispatcher, how far the ticker had got.
    client_ = test::GtkClient::start([](const auto& call, const auto& dispatch) {
                ticks_at_call_.push_back(ticks_);
                return dispatch(call);
              }).release();
    ASSERT_NE(client_, nullptr);
    view_ = client_->view();
    ASSERT_TRUE(client_->open("/inbox", "inbox"));
  }

  static void TearDownTestSuite() { delete service_; }

  static inline test::Service* service_;
  static inline test::GtkClient* client_;
  static inline WebKitWebView* view_;
  static int handled() { return static_cast<int>(ticks_at_call_.size()); }

  // A source of the loop's own, due every millisecond: it ticks only when the loop
  // gets round to work other than the bridge's.
  static gboolean tick(gpointer) {
    ++ticks_;
    return G_SOURCE_CONTINUE;
  }

  static inline int ticks_ = 0;
  static inline std::vector<int> ticks_at_call_;
};

TEST_F(FloodE2E, EveryCallIsAnsweredOnceAndTheLoopKeepsRunning) {
  const int before = handled();
  const guint ticker = g_timeout_add(1, tick, nullptr);
  ASSERT_EQ(test::run_js(view_, flood_script()), std::to_string(kCalls));

  // Every call reaches the dispatcher, once.
  ASSERT_TRUE(pump_until([&] { return handled() - before >= kCalls; }, 120000))
      << handled() - before << " of " << kCalls << " calls arrived";
  // Every answer travels back to the page.
  ASSERT_TRUE(pump_until(
      [&] {
        return test::run_js(view_, "return flood.resolved + flood.rejected;") ==
               std::to_string(kCalls);
      },
      60000));
  g_source_remove(ticker);
  test::pump_for(200); // room for a call that would be handled twice
  EXPECT_EQ(handled() - before, kCalls);

  auto state = nlohmann::json::parse(test::run_js(view_, "return flood;").value_or("null"));
  ASSERT_TRUE(state.is_object());
  EXPECT_EQ(state["resolved"], kCalls - kCalls / kBadEvery);
  EXPECT_EQ(state["rejected"], kCalls / kBadEvery);
  EXPECT_EQ(state["wrong"], nlohmann::json::array()) << "answers that do not fit their call";

  // The loop's other work ran between the flood's first and last call.
  EXPECT_GT(ticks_at_call_[before + kCalls - 1], ticks_at_call_[before]);

  // And the page is still served normally afterwards.
  EXPECT_EQ(test::run_js(view_, "return await corvane.invoke('app:name');"), "\"Corvane\"");
}

} // namespace
} // namespace corvane::app
