// What the first instance does with a hand-over and with opened links, on the
// headless runtime: the client as start-up builds it, set-up run, then the events.
#include <gtest/gtest.h>

#include "app/second_launch.hpp"
#include "app/setup.hpp"
#include "app/startup.hpp"
#include "desktop/open_links.hpp"
#include "shell/builder.hpp"
#include "shell/mock/mock_runtime.hpp"
#include "tests/support/mock_client.hpp"

namespace corvane::app {
namespace {

using shell::mock::MockRuntime;
using Strings = std::vector<std::string>;

// The parse result is dereferenced unchecked, which is fine only because the literal is a valid
// URL.
url::Url origin() {
  return *url::Url::parse("https://app.corvane.example");
}

// Requests that bring the main window forward, in the order they must appear. The tests compare
// whole vectors, so a changed order fails as surely as a missing request.
const Strings kFront{"main.unminimize", "main.show", "main.set_focus"};

// The log of one routing: the navigation first, then the three requests that raise the window. The
// path is appended to the origin as it stands, so it must begin with a slash.
Strings route(const std::string& path) {
  Strings out{"main.navigate https://app.corvane.example" + path};
  out.insert(out.end(), kFront.begin(), kFront.end());
  return out;
}

// Joins two expected logs. The left side is taken by value, so a constant such as kFront can stand
// there without being changed.
Strings operator+(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Client : public test::MockClient {
public:
  // Start-up runs to idle inside the constructor, so a test begins with a client whose set-up has
  // succeeded and whose window exists.
  explicit Client(Strings args = {"corvane"}) : MockClient(std::move(args)) {
    EXPECT_EQ(run(), MockRuntime::kIdle);
    EXPECT_TRUE(setup_result && setup_result->ok());
    // Requests logged by start-up itself end here; window_requests() reports from this point on.
    mark = rt->log.size();
  }

  shell::mock::MockWindow& window() { return *main(); }

  // The main window's requests since start-up (or the last call), after the loop
  // has carried out everything they caused.
  Strings window_requests() {
    // Work a hand-over has posted to the loop reaches the log only once the loop has run, so this
    // comes before the log is read.
    rt->run_until_idle();
    Strings out;
    for (auto i = mark; i < rt->log.size(); ++i)
      if (rt->log[i].starts_with("main.")) out.push_back(rt->log[i]);
    // Moving the mark makes each call return only what is new, which also lets a test call this
    // just to discard earlier requests.
    mark = rt->log.size();
    return out;
  }

  // Calls the handler directly, with no socket and no second process. The list is a whole command
  // line, so a realistic one starts with the program name; the token is empty unless a test gives
  // one.
  void hand_over(Strings args, std::string token = "") {
    handle_handover(app(), {"/somewhere", std::move(args), std::move(token)},
                    second_launch_callback(origin()));
  }

  std::size_t mark = 0;
};

TEST(SecondLaunch, RoutesOrShowsTheMainWindow) {
  const struct {
    const char* what;
    Strings args;
    Strings expected;
  } cases[] = {
      {"a single link: the notification and the argument both route",
       {"corvane", "corvane://inbox"},
       route("/inbox") + route("/inbox")},
      {"no arguments", {"corvane"}, kFront},
      {"an argument that does not resolve", {"corvane", "nope"}, kFront},
      {"a link only its normalised form resolves (the parser drops the tab): routed once, "
       "then shown",
       {"corvane", "corvane://in\tbox"},
       route("/inbox") + kFront},
      {"a refused link: the notification shows, and so does the argument step",
       {"corvane", "corvane://api"},
       kFront + kFront},
      {"two links: no notification, the first routes",
       {"corvane", "corvane://inbox", "corvane://chat"},
       route("/inbox")},
      {"a link after another argument", {"corvane", "-x", "corvane://chat"}, route("/chat")},
      {"an address of the service is no link of the scheme",
       {"corvane", "https://app.corvane.example/chat"},
       route("/chat")},
      {"an empty list", {}, kFront},
  };
  for (const auto& c : cases) {
    // A new client for each case, so neither the page nor the log of one case can reach the next.
    Client client;
    client.hand_over(c.args);
    EXPECT_EQ(client.window_requests(), c.expected) << c.what;
  }
}

// The comparison covers the full list, so the token must come first and exactly once, ahead of all
// three raising requests.
TEST(SecondLaunch, TheActivationTokenReachesTheWindowBeforeItIsRaised) {
  Client client;
  client.hand_over({"corvane"}, "token-1");
  EXPECT_EQ(client.window_requests(), Strings{"main.set_activation_token token-1"} + kFront);
}

TEST(SecondLaunch, AHiddenWindowComesBackOnItsPage) {
  Client client;
  // A close request only hides this window, so it is still there for the hand-over to show again.
  client.window().fire_close_request();
  ASSERT_FALSE(client.window().visible);
  // Discards whatever closing logged, so that the next comparison sees the hand-over alone.
  client.window_requests();
  client.hand_over({"corvane"});
  EXPECT_EQ(client.window_requests(), kFront);
  EXPECT_TRUE(client.window().visible);
  EXPECT_EQ(client.window().current_url()->href(), "https://app.corvane.example/");
}

// The test runs the loop only after both hand-overs, so the second arrives before the work posted
// by the first has been awaited.
TEST(SecondLaunch, TwoHandOversEndOnTheLaterPage) {
  Client client;
  client.hand_over({"corvane", "corvane://inbox"});
  client.hand_over({"corvane", "corvane://chat"});
  // Called for its run of the loop; the returned requests do not matter here.
  client.window_requests();
  EXPECT_EQ(client.window().current_url()->href(), "https://app.corvane.example/chat");
}

TEST(StartUp, TheFirstLinkOnTheCommandLineIsTheStartUrl) {
  const struct {
    Strings args;
    std::string expected;
  } cases[] = {
      {{"corvane"}, "https://app.corvane.example/"},
      {{"corvane", "corvane://inbox"}, "https://app.corvane.example/inbox"},
      {{"corvane", "not a link", "corvane://inbox"}, "https://app.corvane.example/inbox"},
      {{"corvane", "corvane://api", "corvane://chat"}, "https://app.corvane.example/chat"},
      {{"corvane", "Corvane://chat"}, "https://app.corvane.example/"},
  };
  for (const auto& c : cases) {
    Client client(c.args);
    // The address the window was created with and the one it now shows are both checked, so a
    // window created on the origin and navigated afterwards would fail.
    EXPECT_EQ(client.window().options().url.href(), c.expected);
    EXPECT_EQ(client.window().current_url()->href(), c.expected);
    // The scheme facility saw the same link when it was set up, before any handler
    // existed: nothing navigates the window a second time.
    for (const auto& line : client.rt->log)
      EXPECT_FALSE(line.starts_with("main.navigate")) << line;
  }
}

// Unlike a hand-over, this path makes one pass: a single routing, or a single raising of the
// window when nothing resolves. An address of another site counts as not resolving, so it never
// reaches the window.
TEST(OpenedLinks, TheFirstThatResolvesRoutesElseTheWindowIsShown) {
  const auto parse = [](const char* text) { return *url::Url::parse(text); };
  const struct {
    const char* what;
    std::vector<url::Url> urls;
    Strings expected;
  } cases[] = {
      {"empty", {}, kFront},
      {"none resolves", {parse("corvane://api"), parse("https://evil.example/")}, kFront},
      {"the first that resolves",
       {parse("corvane://api"), parse("corvane://chat"), parse("corvane://inbox")},
       route("/chat")},
  };
  for (const auto& c : cases) {
    Client client;
    desktop::handle_opened_links(client.app(), c.urls, origin());
    EXPECT_EQ(client.window_requests(), c.expected) << c.what;
  }
}

} // namespace
} // namespace corvane::app
