// The client as start-up builds it, on the headless runtime: its facilities, the
// page-command dispatcher with the permission set, and the main window.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.hpp"
#include "app/main_window.hpp"
#include "app/setup.hpp"
#include "app/startup.hpp"
#include "corvane/config.hpp"
#include "shell/builder.hpp"
#include "shell/mock/mock_runtime.hpp"

namespace corvane::app::test {

inline constexpr std::string_view kProduction = "https://app.corvane.example";

inline url::Url parsed(std::string_view text) {
  if (auto url = url::Url::parse(text)) return *std::move(url);
  ADD_FAILURE() << "does not parse: " << text;
  return *url::Url::parse("about:invalid");
}

// The tray icon exists when set-up runs; without set-up the main window is built
// alone, as if the tray icon were gone.
enum class Tray { from_setup, none };

class Client {
public:
  explicit Client(Tray tray = Tray::from_setup) {
    shell::Builder builder(
        [this]() -> Result<std::unique_ptr<shell::Runtime>> {
          auto made = std::make_unique<shell::mock::MockRuntime>();
          rt = made.get();
          return std::unique_ptr<shell::Runtime>(std::move(made));
        },
        {"corvane"});
    install_facilities(builder, config::kBuild, parsed(kProduction), nullptr);
    builder.set_command_handler(
        [this](const shell::CommandCall& call) { return dispatcher_.handle(call); });
    builder.set_setup([tray](shell::Application& app) {
      auto quit = std::make_shared<std::atomic<bool>>(false);
      if (tray == Tray::from_setup) {
        EXPECT_TRUE(setup(app, {parsed(kProduction), quit, false}).ok());
      } else {
        EXPECT_TRUE(build_main_window(app, parsed(kProduction), parsed(kProduction), quit).ok());
      }
    });
    auto built = builder.build();
    if (!built) {
      ADD_FAILURE() << built.error().message;
      return;
    }
    built_.emplace(std::move(built.value()));
    EXPECT_TRUE(dispatcher_.attach(built_->app()).ok());
    built_->run();
    EXPECT_NE(main(), nullptr);
    rt->log.clear();
  }

  shell::mock::MockWindow* main() const { return rt->window("main"); }

  // A call as the backend delivers it, from `page` in the window `label`.
  shell::CommandResult call(std::string_view command, std::string_view args,
                            std::string_view page = "https://app.corvane.example/inbox",
                            std::string_view label = "main") {
    return rt->call(command, args, parsed(page), label);
  }

  // Every request the runtime saw since the last look, in order.
  std::vector<std::string> take_log() {
    auto log = std::move(rt->log);
    rt->log.clear();
    return log;
  }

  shell::mock::MockRuntime* rt = nullptr;

private:
  CommandDispatcher dispatcher_{parsed(kProduction)};
  std::optional<shell::Built> built_;
};

// The JSON answer, or "error: " and the error text, so that a table can name any answer.
inline std::string answer_of(const shell::CommandResult& result) {
  return result ? result.value() : "error: " + result.error().message;
}

} // namespace corvane::app::test
