// Where the updater sits in start-up: installed sixth only with a release key, started
// once by the set-up step on the background pool, and only for an endpoint that parses.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "app/setup.hpp"
#include "app/startup.hpp"
#include "shell/builder.hpp"
#include "shell/mock/mock_runtime.hpp"
#include "tests/integration/update/tls.hpp"
#include "tests/support/mock_client.hpp"
#include "tests/support/release_server.hpp"
#include "update/updater.hpp"

namespace corvane::update {
namespace {

const url::Url kOrigin = *url::Url::parse("https://app.corvane.example");

TEST(UpdaterFacility, InstalledLastOnlyWithAKeyThatIsNotWhiteSpace) {
  for (std::string_view key : {"", " \t\n", "\u3000", "a2V5"}) {
    const bool updates = app::updates_enabled(key);
    auto config = test::mock_config();
    config.release_pubkey = key;
    shell::Builder builder(
        []() -> Result<std::unique_ptr<shell::Runtime>> { return fail("unused"); }, {});
    app::install_facilities(builder, config, kOrigin, updates ? run_update : nullptr);
    const auto names = builder.facility_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "updater"), updates ? 1 : 0) << key;
    if (updates) {
      EXPECT_EQ(names.back(), "updater");
    }
  }
}

// The client on the headless runtime with the updater installed and the set-up step
// run with the given flag, then `after_setup`.
struct Client {
  Client(const config::BuildConfig& config, bool updates,
         std::function<void(shell::mock::MockRuntime&)> after_setup = {}) {
    shell::Builder builder(
        [this]() -> Result<std::unique_ptr<shell::Runtime>> {
          auto made = std::make_unique<shell::mock::MockRuntime>();
          rt = made.get();
          return std::unique_ptr<shell::Runtime>(std::move(made));
        },
        {"corvane"});
    app::install_facilities(builder, config, kOrigin, run_update);
    builder.set_setup([this, updates, after_setup](shell::Application& a) {
      setup_ok = app::setup(a, {kOrigin, std::make_shared<std::atomic<bool>>(false), updates}).ok();
      if (after_setup) after_setup(*rt);
    });
    auto b = builder.build();
    EXPECT_TRUE(b.ok());
    if (b.ok()) built.emplace(std::move(b.value()));
  }
  long spawns() const { return std::count(rt->log.begin(), rt->log.end(), "spawn"); }

  shell::mock::MockRuntime* rt = nullptr;
  std::optional<shell::Built> built;
  bool setup_ok = false;
};

void first_page_loaded(shell::mock::MockRuntime& rt) {
  rt.window("main")->fire(shell::WindowEvent::Kind::page_loaded);
}

// The task starts at set-up; its check waits until the main window's first page has
// loaded, however the two fall on the loop, and goes out once.
TEST(UpdaterFacility, TheSetUpStepStartsOneCheckOnTheBackgroundPoolAfterTheFirstPage) {
  test::ReleaseServer server;
  ASSERT_TRUE(server.ready());
  server.serve("/desktop/windows/latest.json", 204, "");
  const std::string endpoint = server.url("/desktop/windows/latest.json");
  const std::string ca = test::test_ca();
  auto config = test::mock_config();
  config.release_pubkey = "a2V5";
  config.release_endpoint = endpoint;
  config.release_test_ca = ca;

  for (const bool page_first : {false, true}) {
    SCOPED_TRACE(page_first ? "the page loads before the task runs" : "the task runs first");
    const std::size_t seen_before = server.seen().size();
    Client client(config, true, page_first ? first_page_loaded : nullptr);
    std::optional<std::size_t> before_the_page;
    if (!page_first)
      client.rt->idle_steps.push_back([&] {
        before_the_page = server.seen().size() - seen_before;
        EXPECT_EQ(client.spawns(), 1) << "the task starts at set-up";
        first_page_loaded(*client.rt);
      });
    // Later pages change nothing.
    client.rt->idle_steps.push_back([&] { first_page_loaded(*client.rt); });
    EXPECT_EQ(client.built->run(), shell::mock::MockRuntime::kIdle);
    EXPECT_TRUE(client.setup_ok);
    if (!page_first) {
      EXPECT_EQ(before_the_page, 0u) << "a request went out before the first page had loaded";
    }
    ASSERT_EQ(server.seen().size() - seen_before, 1u);
    EXPECT_EQ(server.seen().back().path, "/desktop/windows/latest.json");
    EXPECT_FALSE(client.rt->ended_status) << "no update: the client runs on";

    // Once per process.
    const long spawns = client.spawns();
    client.built->app().facility<UpdaterFacility>()->start(client.built->app());
    EXPECT_EQ(client.spawns(), spawns);
  }
}

TEST(UpdaterFacility, NoTaskWithoutTheFlagOrForAnEndpointThatDoesNotParse) {
  auto config = test::mock_config();
  config.release_pubkey = "a2V5";
  {
    Client flag_off(config, false);
    EXPECT_EQ(flag_off.built->run(), shell::mock::MockRuntime::kIdle);
    EXPECT_TRUE(flag_off.setup_ok);
    EXPECT_EQ(flag_off.spawns(), 0);
  }
  config.release_endpoint = "not a url";
  Client bad_endpoint(config, true);
  EXPECT_EQ(bad_endpoint.built->run(), shell::mock::MockRuntime::kIdle);
  EXPECT_TRUE(bad_endpoint.setup_ok);
  EXPECT_EQ(bad_endpoint.spawns(), 0);
}

} // namespace
} // namespace corvane::update
