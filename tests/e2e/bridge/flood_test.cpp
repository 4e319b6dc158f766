// A page that floods the bridge: thousands of calls in flight at once, each of which
// must be answered exactly once, while the event loop keeps turning.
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

// Starts every call at once; each answer must be the one its own call asked for. The
// last call is made as soon as the first call's answer is back, with the rest of the
// flood still in flight: however the engine groups the others, that one cannot travel
// with the first, because it does not exist until the first has been answered.
constexpr const char* kFlood = R"js(
  const calls = %CALLS%, badEvery = %BAD%;
  const state = { resolved: 0, rejected: 0, wrong: [] };
  window.flood = state;
  const call = (i) => {
    const bad = i % badEvery === 0;
    return corvane.invoke("set_unread_count", { count: bad ? -1 : i }).then(
      (value) => { if (value !== null || bad) state.wrong.push(i); ++state.resolved; },
      (error) => { if (!bad || !error.message.includes('"count"')) state.wrong.push(i);
                   ++state.rejected; });
  };
  const first = call(0);
  for (let i = 1; i < calls - 1; ++i) call(i);
  first.then(() => call(calls - 1));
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

    // Notes, for each call that reaches the dispatcher, how many turns the loop had made.
    client_ = test::GtkClient::start([](const auto& call, const auto& dispatch) {
                turns_at_call_.push_back(turns_);
                if (call.args_json == last_call_args()) turns_at_last_call_ = turns_;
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
  static int handled() { return static_cast<int>(turns_at_call_.size()); }

  // Counts the turns of the loop, not time: a source of the highest priority is asked
  // to prepare once in every iteration, and this one is never ready, so it takes
  // nothing from the other sources.
  static gboolean count_turn(GSource*, gint* timeout) {
    ++turns_;
    *timeout = -1;
    return FALSE;
  }
  static gboolean never_ready(GSource*) { return FALSE; }
  static gboolean never_dispatched(GSource*, GSourceFunc, gpointer) { return G_SOURCE_CONTINUE; }
  static GSource* turn_counter() {
    static GSourceFuncs funcs = {count_turn, never_ready, never_dispatched,
                                 nullptr,    nullptr,     nullptr};
    GSource* source = g_source_new(&funcs, sizeof(GSource));
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_attach(source, nullptr);
    return source;
  }

  // The arguments of the call the page makes last, as JSON.stringify writes them.
  static std::string last_call_args() { return "{\"count\":" + std::to_string(kCalls - 1) + "}"; }

  static inline int turns_ = 0;
  static inline std::vector<int> turns_at_call_;
  static inline int turns_at_last_call_ = -1;
};

TEST_F(FloodE2E, EveryCallIsAnsweredOnceAndTheLoopKeepsRunning) {
  const int before = handled();
  GSource* counter = turn_counter();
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
  g_source_destroy(counter);
  g_source_unref(counter);
  test::pump_for(200); // room for a call that would be handled twice
  EXPECT_EQ(handled() - before, kCalls);

  auto state = nlohmann::json::parse(test::run_js(view_, "return flood;").value_or("null"));
  ASSERT_TRUE(state.is_object());
  EXPECT_EQ(state["resolved"], kCalls - kCalls / kBadEvery);
  EXPECT_EQ(state["rejected"], kCalls / kBadEvery);
  EXPECT_EQ(state["wrong"], nlohmann::json::array()) << "answers that do not fit their call";

  // The loop turned between the flood's first and last call: the bridge answered the
  // first without waiting for the rest of the flood, and kept taking calls after it.
  EXPECT_GT(turns_at_last_call_, turns_at_call_[before]);

  // And the page is still served normally afterwards.
  EXPECT_EQ(test::run_js(view_, "return await corvane.invoke('app:name');"), "\"Corvane\"");
}

} // namespace
} // namespace corvane::app
