// The two callbacks and show/route on the headless runtime: each verdict's action,
// the window looked up afresh, failures ignored one by one.
#include <gtest/gtest.h>

#include "desktop/opener.hpp"
#include "policy/navigation.hpp"
#include "shell/builder.hpp"
#include "shell/mock/mock_runtime.hpp"

namespace corvane::policy {
namespace {

using shell::mock::MockRuntime;

// For literals known to be valid: the result is dereferenced without a check.
url::Url parse(std::string_view text) {
  return *url::Url::parse(text);
}

// A built application on the headless runtime, with no window until make_main_window() is called.
// The runtime belongs to the shell; rt is only a borrowed pointer, for use while the harness
// lives.
struct Harness {
  MockRuntime* rt = nullptr;
  std::optional<shell::Built> built;
  url::Url origin = parse("https://app.corvane.example");

  Harness() {
    shell::Builder builder(
        [this]() -> Result<std::unique_ptr<shell::Runtime>> {
          auto made = std::make_unique<MockRuntime>();
          // The pointer is taken before the move below gives the runtime away; afterwards `made`
          // is null.
          rt = made.get();
          return std::unique_ptr<shell::Runtime>(std::move(made));
        },
        {"corvane"});
    // Facilities go in before build(), so the application already has its opener when a callback
    // asks for one.
    builder.install(std::make_unique<desktop::OpenerFacility>(origin));
    built.emplace(std::move(builder.build().value()));
  }

  shell::Application& app() { return built->app(); }

  // Kept out of the constructor so that a test can also look at an application without its main
  // window.
  void make_main_window() {
    shell::WindowOptions options{.label = "main",
                                 .url = origin,
                                 .title = "Corvane",
                                 .inner_size = {},
                                 .min_inner_size = {},
                                 .resizable = true,
                                 .on_navigation = {},
                                 .on_new_window = {},
                                 .top_frame_filters = {},
                                 .on_quit_key = {}};
    ASSERT_TRUE(app().create_window(options).ok());
    rt->run_until_idle();
    // Forgets the requests made by creating the window.
    rt->log.clear();
  }

  // What one callback call asked of the shell.
  std::vector<std::string> requests_of(const shell::UrlDecision& callback, std::string_view url,
                                       bool expected_answer) {
    // Cleared on each call, so the result holds this callback's requests alone. The loop is not
    // run before the log is returned: what the callback asks for must be asked for before it
    // answers.
    rt->log.clear();
    EXPECT_EQ(callback(parse(url)), expected_answer) << url;
    return rt->log;
  }
};

using Log = std::vector<std::string>;

// The opening facility of the harness, as the main window's callbacks get it.
OpenExternally opener(const shell::Application& app) {
  // The application handle is captured by value, so the callback does not depend on the reference
  // passed in here.
  return [app](const url::Url& url) { desktop::open_externally(app, url); };
}

// True lets the window load the address, false stops it. A stopped address may still go to the
// system's default handler, as the web and mailto addresses do, or nowhere, as with tel. The
// service's own host does not help an address that carries a user name and password: it is stopped
// and not opened elsewhere either.
TEST(NavigationCallback, EachVerdictHasItsAction) {
  Harness h;
  h.make_main_window();
  auto callback = navigation_callback(h.app(), h.origin, opener(h.app()));
  EXPECT_EQ(h.requests_of(callback, "https://app.corvane.example/inbox", true), Log{});
  EXPECT_EQ(h.requests_of(callback, "https://accounts.google.com/signin", true), Log{});
  EXPECT_EQ(h.requests_of(callback, "https://www.example.org/a", false),
            Log{"open_with_default_handler https://www.example.org/a"});
  EXPECT_EQ(h.requests_of(callback, "mailto:a@b.example", false),
            Log{"open_with_default_handler mailto:a@b.example"});
  EXPECT_EQ(h.requests_of(callback, "tel:+15555550123", false), Log{});
  EXPECT_EQ(h.requests_of(callback, "https://u:p@app.corvane.example/", false), Log{});
}

// Here true allows the new window. An outside page is stopped and handed to the default handler,
// while a data address is stopped with no request at all.
TEST(NewWindowCallback, EachVerdictHasItsAction) {
  Harness h;
  h.make_main_window();
  auto callback = new_window_callback(h.app(), h.origin, opener(h.app()));
  EXPECT_EQ(h.requests_of(callback, "about:blank", true), Log{});
  EXPECT_EQ(h.requests_of(callback, "https://checkout.stripe.com/c/pay", true), Log{});
  // A service page asked for in a new window is shown in the main window instead.
  EXPECT_EQ(h.requests_of(callback, "https://app.corvane.example/chat", false),
            (Log{"main.navigate https://app.corvane.example/chat", "main.unminimize", "main.show",
                 "main.set_focus"}));
  EXPECT_EQ(h.requests_of(callback, "https://www.example.org/", false),
            Log{"open_with_default_handler https://www.example.org/"});
  EXPECT_EQ(h.requests_of(callback, "data:text/html,x", false), Log{});
}

TEST(ShowAndRoute, EachRequestIsMadeEvenWhenTheOneBeforeFailed) {
  Harness h;
  h.make_main_window();
  // Failing requests are named by their exact log text, and the runtime logs them before they
  // fail. Three of the four fail here, yet main.set_focus must still follow.
  h.rt->failing = {"main.navigate https://app.corvane.example/inbox", "main.unminimize",
                   "main.show"};
  route_main_window(h.app(), parse("https://app.corvane.example/inbox"));
  EXPECT_EQ(h.rt->log, (Log{"main.navigate https://app.corvane.example/inbox", "main.unminimize",
                            "main.show", "main.set_focus"}));
  // Only the log is cleared; the failures stay in force for the plain show below.
  h.rt->log.clear();
  show_main_window(h.app());
  EXPECT_EQ(h.rt->log, (Log{"main.unminimize", "main.show", "main.set_focus"}));
}

// First without a window ever made, then with one that has gone. Both must leave the log empty.
TEST(ShowAndRoute, DoNothingWithoutTheMainWindow) {
  Harness h;
  show_main_window(h.app());
  route_main_window(h.app(), parse("https://app.corvane.example/inbox"));
  EXPECT_EQ(h.rt->log, Log{});

  // Looked up afresh: once the window is gone, nothing is asked of it.
  h.make_main_window();
  auto callback = new_window_callback(h.app(), h.origin, opener(h.app()));
  // The callback was made while the window existed. It must find that the window has gone, ask
  // nothing of it, and still answer false so that no new window opens.
  h.rt->window("main")->fire(shell::WindowEvent::Kind::destroyed);
  EXPECT_EQ(h.requests_of(callback, "https://app.corvane.example/chat", false), Log{});
}

TEST(OpenExternally, AFailedOpeningIsIgnored) {
  Harness h;
  h.make_main_window();
  // The request is logged although it fails, and the answer stays false: a failed opening must not
  // let the outside page load in the window instead.
  h.rt->failing.insert("open_with_default_handler https://www.example.org/");
  auto callback = navigation_callback(h.app(), h.origin, opener(h.app()));
  EXPECT_EQ(h.requests_of(callback, "https://www.example.org/", false),
            Log{"open_with_default_handler https://www.example.org/"});
}

} // namespace
} // namespace corvane::policy
