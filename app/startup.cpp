#include "app/startup.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <cstdlib>

#include "app/commands.hpp"
#include "app/setup.hpp"
#include "desktop/notifications.hpp"
#include "policy/opener.hpp"

namespace corvane::app {

void fatal(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

bool updates_enabled(std::string_view key) {
  // Any code point that is not White_Space (or not valid UTF-8) makes the key non-empty.
  const auto* s = reinterpret_cast<const std::uint8_t*>(key.data());
  std::int32_t i = 0;
  const auto n = static_cast<std::int32_t>(key.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return true;
  }
  return false;
}

void install_facilities(shell::Builder& builder, const config::BuildConfig&, const url::Url&,
                        bool) {
  builder.install(std::make_unique<policy::OpenerFacility>());
  builder.install(std::make_unique<desktop::NotificationFacility>());
}

int run_client(const config::BuildConfig& config, std::vector<std::string> args,
               shell::RuntimeFactory runtime_factory) {
  auto origin = url::Url::parse(config.prod_origin);
  if (!origin) fatal("PROD_ORIGIN must be a valid URL");

  auto quit = std::make_shared<std::atomic<bool>>(false);
  const bool updates = updates_enabled(config.release_pubkey);

  shell::Builder builder(std::move(runtime_factory), std::move(args));
  install_facilities(builder, config, *origin, updates);
  auto dispatcher = std::make_shared<CommandDispatcher>(*origin);
  builder.set_command_handler(
      [dispatcher](const shell::CommandCall& call) { return dispatcher->handle(call); });
  builder.set_setup([state = SetupState{*origin, quit, updates}](shell::Application& app) {
    if (auto r = setup(app, state); !r) fatal("Failed to setup app: " + r.error().message);
  });

  auto built = builder.build();
  if (!built) fatal("error while running Corvane desktop: " + built.error().message);
  if (built->ended()) return built->end_status();
  if (auto r = dispatcher->attach(built->app()); !r)
    fatal("error while running Corvane desktop: " + r.error().message);
  return built->run();
}

}  // namespace corvane::app
