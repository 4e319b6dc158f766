/*
 * Builds the client on a mock runtime in the order that start-up uses: the constructor registers
 * the facilities, the exit recorder and the set-up step, then builds. What happens later is left
 * in public members for the test to read, such as setup_result and exit_log.
 */
#include "tests/support/mock_client.hpp"

#include <gtest/gtest.h>

#include "app/setup.hpp"

namespace corvane::test {

config::BuildConfig mock_config(std::string_view prod_origin) {
  return {.product_name = "Corvane",
          .version = "0.1.0",
          .app_id = "com.corvane.desktop.test",
          .prod_origin = prod_origin,
          .scheme = "corvane",
          .release_endpoint = "https://releases.corvane.example/desktop/windows/latest.json",
          .release_pubkey = "",
          .trusted_test_certificate = "",
          .release_test_ca = "",
          .download_limit = 1 << 20};
}

MockClient::MockClient(std::vector<std::string> args, std::string_view prod_origin,
                       std::function<void(shell::mock::MockRuntime&)> prepare)
    : origin_(prod_origin) {
  shell::Builder builder(
      [this, prepare = std::move(prepare)]() -> Result<std::unique_ptr<shell::Runtime>> {
        auto made = std::make_unique<shell::mock::MockRuntime>();
        // Ownership moves to the builder with the return below, so this plain pointer is how the
        // test keeps reaching the runtime.
        rt = made.get();
        if (prepare) prepare(*made);
        return std::unique_ptr<shell::Runtime>(std::move(made));
      },
      std::move(args));
  // The configuration holds only a view of the origin, so it is given the member string and not
  // the constructor's parameter.
  app::install_facilities(builder, mock_config(origin_), origin(), nullptr);
  builder.install(std::make_unique<ExitRecorder>(exit_log));
  builder.set_setup([this](shell::Application& a) {
    setup_result = app::setup(a, {origin(), quit, false});
  });
  auto b = builder.build();
  EXPECT_TRUE(b.ok() && !b->ended()) << (b.ok() ? "ended" : b.error().message);
  if (b.ok()) built.emplace(std::move(b.value()));
}

} // namespace corvane::test
