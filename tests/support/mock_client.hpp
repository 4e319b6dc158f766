// The client as start-up builds it, on the headless runtime: the integration tests'
// common fixture.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "corvane/config.hpp"
#include "shell/builder.hpp"
#include "shell/mock/mock_runtime.hpp"

namespace corvane::test {

// A build configuration for tests; `prod_origin` must outlive it.
config::BuildConfig mock_config(std::string_view prod_origin = "https://app.corvane.example");

// Records the application's exit notification.
class ExitRecorder : public shell::Facility {
public:
  explicit ExitRecorder(std::vector<std::string>& log) : log_(log) {}
  std::string_view name() const override { return "exit-recorder"; }
  void exit(shell::Application&) override { log_.push_back("exit hook"); }

private:
  std::vector<std::string>& log_;
};

// Facilities installed as start-up installs them, an exit recorder last, and the
// set-up step recording its result. run() runs set-up and the loop until idle.
class MockClient {
public:
  // `prepare` sees the headless runtime as soon as it exists, before any facility
  // that uses it is initialised.
  explicit MockClient(std::vector<std::string> args = {"corvane"},
                      std::string_view prod_origin = "https://app.corvane.example",
                      std::function<void(shell::mock::MockRuntime&)> prepare = {});
  MockClient(const MockClient&) = delete;
  MockClient& operator=(const MockClient&) = delete;

  int run() { return built->run(); }
  shell::Application& app() { return built->app(); }
  shell::mock::MockWindow* main() const { return rt->window("main"); }
  url::Url origin() const { return *url::Url::parse(origin_); }

  shell::mock::MockRuntime* rt = nullptr; // created while the client is built
  app::QuitFlag quit = std::make_shared<std::atomic<bool>>(false);
  std::optional<shell::Built> built;
  std::optional<Result<void>> setup_result;
  std::vector<std::string> exit_log;

private:
  std::string origin_;
};

} // namespace corvane::test
