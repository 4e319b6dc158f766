// Start-up failures end the process at once with their message and a non-zero status.
#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "shell/mock/mock_runtime.hpp"
#include "tests/support/mock_client.hpp"

namespace corvane::app {
namespace {

shell::RuntimeFactory mock_factory(bool fail_window) {
  return [fail_window]() -> Result<std::unique_ptr<shell::Runtime>> {
    auto rt = std::make_unique<shell::mock::MockRuntime>();
    rt->fail_create_window = fail_window;
    return std::unique_ptr<shell::Runtime>(std::move(rt));
  };
}

TEST(FatalDeathTest, AnOriginThatDoesNotParse) {
  EXPECT_EXIT(run_client(test::mock_config("not a url"), {"corvane"}, mock_factory(false), nullptr),
              testing::ExitedWithCode(1), "^PROD_ORIGIN must be a valid URL\n$");
}

// The backend's own message, not the name of the facility that first asked for it.
TEST(FatalDeathTest, ABuildThatFails) {
  auto no_backend = []() -> Result<std::unique_ptr<shell::Runtime>> {
    return fail("cannot open display: :9");
  };
  EXPECT_EXIT(run_client(test::mock_config("https://app.corvane.example"), {"corvane"}, no_backend,
                         nullptr),
              testing::ExitedWithCode(1),
              "^error while running Corvane desktop: cannot open display: :9\n$");
}

TEST(FatalDeathTest, ASetupStepThatFails) {
  EXPECT_EXIT(run_client(test::mock_config("https://app.corvane.example"), {"corvane"},
                         mock_factory(true), nullptr),
              testing::ExitedWithCode(1),
              "^Failed to setup app: the window could not be created\n$");
}

} // namespace
} // namespace corvane::app
