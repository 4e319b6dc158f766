// What the first instance does with a hand-over and with opened links, on the
// headless runtime: the client as start-up builds it, set-up run, then the events.
#include <gtest/gtest.h>

#include "app/second_launch.hpp"
#include "app/setup.hpp"
#include "app/startup.hpp"
#include "desktop/open_links.hpp"
#include "shell/builder.hpp"
#include "shell/mock/mock_runtime.hpp"

namespace corvane::app {
namespace {

using shell::mock::MockRuntime;
using Strings = std::vector<std::string>;

constexpr config::BuildConfig kConfig{
    .product_name = "Corvane",
    .version = "0.1.0",
    .app_id = "com.corvane.desktop.test",
    .prod_origin = "https://app.corvane.example",
    .scheme = "corvane",
    .release_endpoint = "",
    .release_pubkey = "",
    .trusted_test_certificate = "",
};

url::Url origin() {
  return *url::Url::parse(kConfig.prod_origin);
}

const Strings kFront{"main.unminimize", "main.show", "main.set_focus"};

Strings route(const std::string& path) {
  Strings out{"main.navigate https://app.corvane.example" + path};
  out.insert(out.end(), kFront.begin(), kFront.end());
  return out;
}

Strings operator+(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Client {
public:
  explicit Client(Strings args = {"corvane"}) {
    shell::Builder builder(
        [this]() -> Result<std::unique_ptr<shell::Runtime>> {
          auto made = std::make_unique<MockRuntime>();
          rt = made.get();
          return std::unique_ptr<shell::Runtime>(std::move(made));
        },
        std::move(args));
    install_facilities(builder, kConfig, origin(), false);
    builder.set_setup([](shell::Application& a) {
      EXPECT_TRUE(setup(a, {origin(), std::make_shared<std::atomic<bool>>(false), false}).ok());
    });
    auto b = builder.build();
    EXPECT_TRUE(b.ok() && !b->ended());
    built.emplace(std::move(b.value()));
    EXPECT_EQ(built->run(), MockRuntime::kIdle);
    mark = rt->log.size();
  }

  shell::Application& app() { return built->app(); }
  shell::mock::MockWindow& main() { return *rt->window("main"); }

  // The main window's requests since start-up (or the last call), after the loop
  // has carried out everything they caused.
  Strings window_requests() {
    rt->run_until_idle();
    Strings out;
    for (auto i = mark; i < rt->log.size(); ++i)
      if (rt->log[i].starts_with("main.")) out.push_back(rt->log[i]);
    mark = rt->log.size();
    return out;
  }

  void hand_over(Strings args, std::string token = "") {
    handle_handover(app(), {"/somewhere", std::move(args), std::move(token)},
                    second_launch_callback(origin()));
  }

  MockRuntime* rt = nullptr;
  std::optional<shell::Built> built;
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
    Client client;
    client.hand_over(c.args);
    EXPECT_EQ(client.window_requests(), c.expected) << c.what;
  }
}

TEST(SecondLaunch, TheActivationTokenReachesTheWindowBeforeItIsRaised) {
  Client client;
  client.hand_over({"corvane"}, "token-1");
  EXPECT_EQ(client.window_requests(), Strings{"main.set_activation_token token-1"} + kFront);
}

TEST(SecondLaunch, AHiddenWindowComesBackOnItsPage) {
  Client client;
  client.main().fire_close_request();
  ASSERT_FALSE(client.main().visible);
  client.window_requests();
  client.hand_over({"corvane"});
  EXPECT_EQ(client.window_requests(), kFront);
  EXPECT_TRUE(client.main().visible);
  EXPECT_EQ(client.main().current_url()->href(), "https://app.corvane.example/");
}

TEST(SecondLaunch, TwoHandOversEndOnTheLaterPage) {
  Client client;
  client.hand_over({"corvane", "corvane://inbox"});
  client.hand_over({"corvane", "corvane://chat"});
  client.window_requests();
  EXPECT_EQ(client.main().current_url()->href(), "https://app.corvane.example/chat");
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
    EXPECT_EQ(client.main().options().url.href(), c.expected);
    EXPECT_EQ(client.main().current_url()->href(), c.expected);
    // The scheme facility saw the same link when it was set up, before any handler
    // existed: nothing navigates the window a second time.
    for (const auto& line : client.rt->log)
      EXPECT_FALSE(line.starts_with("main.navigate")) << line;
  }
}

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
