// Start-up, set-up and the main window's close handling on the headless runtime.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/main_window.hpp"
#include "app/setup.hpp"
#include "app/startup.hpp"
#include "shell/builder.hpp"
#include "shell/mock/mock_runtime.hpp"
#include "tests/support/mock_client.hpp"

namespace corvane::app {
namespace {

using shell::mock::MockRuntime;

using Harness = test::MockClient;

// Takes the parse result without checking it, so the literal has to stay a valid URL.
url::Url origin() {
  return *url::Url::parse("https://app.corvane.example");
}

// The builder is never built here, so its runtime factory is not run and may fail. The test reads
// the names straight after registration, and the vector comparison pins both the set of facilities
// and their order.
TEST(Startup, FacilitiesAreInstalledInTheirFixedOrder) {
  shell::Builder builder([]() -> Result<std::unique_ptr<shell::Runtime>> { return fail("unused"); },
                         {});
  install_facilities(builder, test::mock_config(), origin(), nullptr);
  EXPECT_EQ(builder.facility_names(),
            (std::vector<std::string_view>{"single-instance", "url-scheme", "opener",
                                           "notification", "window-state"}));
}

// A key counts as present when at least one character is not white space; its form is not judged.
// So four ASCII blanks give false, while a key padded with spaces and even a lone invalid byte
// give true.
TEST(Startup, UpdatesAreEnabledOnlyByAKeyThatIsNotWhiteSpace) {
  struct Case {
    std::string_view key;
    bool enabled;
  };
  const Case cases[] = {
      {"", false},
      {" \t\r\n", false},
      {"\u00a0\u2003\u3000\u2028", false}, // Unicode White_Space beyond ASCII
      {"\u200b", true},                    // zero-width space is not White_Space
      {"  RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3  ", true},
      {"\xff", true}, // not UTF-8, so not white space either
  };
  for (const auto& c : cases)
    EXPECT_EQ(updates_enabled(c.key), c.enabled) << c.key;
}

TEST(Setup, BuildsTheMainWindowAtTheProductionOrigin) {
  Harness h;
  // Nobody asks for an exit, so the headless loop returns its idle status instead of an exit
  // status. The set-up result exists only after this run.
  EXPECT_EQ(h.built->run(), MockRuntime::kIdle);
  ASSERT_TRUE(h.setup_result && h.setup_result->ok());
  ASSERT_NE(h.main(), nullptr);
  const auto& o = h.main()->options();
  // The origin was given without a path; parsing adds the final slash.
  EXPECT_EQ(o.url.href(), "https://app.corvane.example/");
  EXPECT_EQ(o.title, "Corvane");
  EXPECT_EQ(o.inner_size.width, 1280);
  EXPECT_EQ(o.inner_size.height, 860);
  EXPECT_EQ(o.min_inner_size.width, 420);
  EXPECT_EQ(o.min_inner_size.height, 600);
  EXPECT_TRUE(o.resizable);
  EXPECT_TRUE(o.on_navigation && o.on_new_window);
  // The first load went through the navigation callback and was allowed.
  ASSERT_TRUE(h.main()->current_url());
  EXPECT_EQ(h.main()->current_url()->href(), "https://app.corvane.example/");
}

TEST(Setup, AWindowThatCannotBeCreatedFailsSetup) {
  Harness h;
  // Has to be set before the run, because set-up creates the window during it.
  h.rt->fail_create_window = true;
  h.built->run();
  ASSERT_TRUE(h.setup_result);
  EXPECT_FALSE(h.setup_result->ok());
}

TEST(MainWindow, CloseHidesTheWindowAndKeepsItsPage) {
  Harness h;
  h.built->run();
  auto* w = h.main();
  ASSERT_NE(w, nullptr);
  // Remembers the log's length so that the comparison below sees the requests made by the close
  // alone, not those of start-up.
  const auto before = h.rt->log.size();
  // False means that the close was prevented, so the window outlives the request.
  EXPECT_FALSE(w->fire_close_request());
  EXPECT_FALSE(w->visible);
  EXPECT_EQ(std::vector<std::string>(h.rt->log.begin() + before, h.rt->log.end()),
            std::vector<std::string>{"main.hide"});
  // The same pointer shows that the window was kept, not destroyed and built again.
  EXPECT_EQ(h.app().get_window("main").get(), w);
  EXPECT_EQ(w->current_url()->href(), "https://app.corvane.example/");
}

TEST(MainWindow, AFailedHideKeepsTheClosePrevented) {
  Harness h;
  h.built->run();
  // Makes the mock refuse the request of this name. The close must stay prevented all the same, or
  // a failed hide would destroy the main window.
  h.rt->failing.insert("main.hide");
  EXPECT_FALSE(h.main()->fire_close_request());
  EXPECT_NE(h.app().get_window("main"), nullptr);
}

TEST(MainWindow, TheQuitFlagLetsTheCloseThrough) {
  Harness h;
  h.built->run();
  // The flag is shared with the close handler, which reads it when the close arrives, so setting
  // it after set-up still takes effect.
  h.quit->store(true);
  EXPECT_TRUE(h.main()->fire_close_request());
  EXPECT_EQ(h.app().get_window("main"), nullptr);
  EXPECT_EQ(std::count(h.rt->log.begin(), h.rt->log.end(), "main.hide"), 0);
}

// Without a tray icon on show nothing could bring a hidden window back: a close
// minimises it, until an icon shows again.
TEST(MainWindow, CloseMinimisesWhileNoTrayIconIsShown) {
  Harness h;
  h.built->run();
  auto* tray = h.rt->tray("corvane-tray");
  ASSERT_NE(tray, nullptr);
  struct Step {
    bool shown;
    const char* request;
  };
  // All three closes go to one client, so the handler must look at the tray icon at each close. A
  // choice made once at set-up, or remembered from the first close, would fail the second or third
  // step.
  for (const Step step :
       {Step{false, "main.minimize"}, Step{true, "main.hide"}, Step{false, "main.minimize"}}) {
    tray->shown = step.shown;
    const auto before = h.rt->log.size();
    EXPECT_FALSE(h.main()->fire_close_request());
    EXPECT_EQ(std::vector<std::string>(h.rt->log.begin() + before, h.rt->log.end()),
              std::vector<std::string>{step.request});
  }
  EXPECT_NE(h.app().get_window("main"), nullptr);
}

TEST(MainWindow, TheQuitKeyQuitsAsTheTrayDoes) {
  Harness h;
  h.built->run();
  ASSERT_TRUE(h.main()->options().on_quit_key);
  h.main()->options().on_quit_key();
  EXPECT_TRUE(h.quit->load());
  EXPECT_EQ(h.rt->exit_status, 0);
}

// The token a tray host gives before a click lets the window it shows come forward.
TEST(MainWindow, ATrayActivationTokenGoesToTheMainWindowBeforeItIsShown) {
  Harness h;
  h.built->run();
  auto* tray = h.rt->tray("corvane-tray");
  ASSERT_NE(tray, nullptr);
  // Hidden first, so that the click has to show the window again.
  ASSERT_TRUE(h.main()->hide().ok());
  h.rt->log.clear();
  // The token comes before the click, as from a tray host, and must be kept until the click is
  // handled. It has to reach the window ahead of the show request, hence the check on the log's
  // first entry.
  tray->fire_activation_token("token-1");
  tray->fire({shell::TrayEvent::Kind::release, shell::PointerButton::left, {}});
  ASSERT_FALSE(h.rt->log.empty());
  EXPECT_EQ(h.rt->log.front(), "main.set_activation_token token-1");
  EXPECT_NE(std::find(h.rt->log.begin(), h.rt->log.end(), "main.show"), h.rt->log.end());
}

TEST(Exit, EndsWithTheRequestedStatusAfterTheExitHooks) {
  Harness h;
  shell::Application& app = h.app();
  // Runs inside the loop once it is idle, so the exit request is made while the loop can still act
  // on it.
  h.rt->idle_steps.push_back([&] { app.request_exit(0); });
  EXPECT_EQ(h.built->run(), 0);
  EXPECT_EQ(h.exit_log, std::vector<std::string>{"exit hook"});
  // An empty value means that the process was not ended directly: the status came back through
  // run.
  EXPECT_FALSE(h.rt->ended_status);
}

TEST(Exit, WhenTheLoopCannotBeReachedTheHooksRunAndTheProcessEndsWithZero) {
  Harness h;
  h.built->run();
  // With the loop out of reach, run can no longer deliver the status. The exit request itself must
  // run the hooks and then end the process, which the mock records in ended_status instead of
  // dying.
  h.rt->loop_reachable = false;
  h.app().request_exit(0);
  EXPECT_EQ(h.exit_log, std::vector<std::string>{"exit hook"});
  EXPECT_EQ(h.rt->ended_status, 0);
}

} // namespace
} // namespace corvane::app
