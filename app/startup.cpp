/*
 * Assembles the client and runs it: facilities, command handler and set-up step go into a builder,
 * and the built application gets its dispatcher attached before its loop runs. One quit flag is
 * shared, through the set-up state, with the tray and the main window. Errors on the way end the
 * process through fatal, while a launch that ended during the build returns 0 without reaching the
 * loop.
 */
#include "app/startup.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/commands.hpp"
#include "app/setup.hpp"
#include "base/text.hpp"
#include "bridge/errors.hpp"
#include "desktop/notifications.hpp"
#include "desktop/opener.hpp"
#include "desktop/url_scheme.hpp"
#include "state/window_state.hpp"

namespace corvane::app {

namespace {
// Stays null unless an entry point sets it, as the Windows one does before run_client; standard
// error is then the only report.
void (*fatal_notice)(std::string_view) = nullptr;
} // namespace

void set_fatal_notice(void (*notice)(std::string_view)) {
  fatal_notice = notice;
}

void fatal(std::string_view message) {
  if (fatal_notice) fatal_notice(message);
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  // _Exit need not flush open streams, so the message is flushed here.
  std::fflush(stderr);
  // Runs no destructors or exit handlers, so it can be called in the middle of set-up. Callers
  // rely on it not returning: run_client dereferences the origin right after its check.
  std::_Exit(1);
}

bool updates_enabled(std::string_view key) {
  // Ill-formed UTF-8 is not white space, so it makes the key non-empty.
  return !text::trim_white_space(key).empty();
}

void install_facilities(shell::Builder& builder, const config::BuildConfig& config,
                        const url::Url& production_origin, update::UpdateTask update_task,
                        InstanceScope scope) {
  // First: a second launch hands over and ends here, before anything else exists.
  builder.install(std::make_unique<SingleInstanceFacility>(
      std::string(config.app_id), scope, second_launch_callback(production_origin)));
  builder.install(
      std::make_unique<desktop::UrlSchemeFacility>(std::vector{std::string(config.scheme)}));
  builder.install(std::make_unique<desktop::OpenerFacility>(production_origin));
  builder.install(std::make_unique<desktop::NotificationFacility>());
  builder.install(std::make_unique<state::WindowStateFacility>(
      std::string(config.app_id), state::kAllKinds, std::string(state::kStateFileName)));
  // run_client passes null here when the release key is blank.
  if (update_task)
    builder.install(std::make_unique<update::UpdaterFacility>(
        update::UpdaterSettings{
            .public_key = std::string(text::trim_white_space(config.release_pubkey)),
            .endpoint = std::string(config.release_endpoint),
            .current_version = std::string(config.version),
            .product_name = std::string(config.product_name),
            .trusted_ca = std::string(config.release_test_ca),
        },
        update_task));
}

int run_client(const config::BuildConfig& config, std::vector<std::string> args,
               shell::RuntimeFactory runtime_factory, update::UpdateTask update_task) {
  auto origin = url::Url::parse(config.prod_origin);
  if (!origin) fatal("PROD_ORIGIN must be a valid URL");

  // While this is false, closing the window only hides or minimises it.
  auto quit = std::make_shared<std::atomic<bool>>(false);
  // Without a release key the client has no updater at all.
  const bool updates = updates_enabled(config.release_pubkey);

  shell::Builder builder(std::move(runtime_factory), std::move(args));
  install_facilities(builder, config, *origin, updates ? update_task : nullptr,
                     InstanceScope::session);
  // Made before the build because the handler has to be given to the builder, but attached after
  // it, once there is an application. A call in between is refused.
  auto dispatcher = std::make_shared<CommandDispatcher>(*origin);
  // The dispatcher keeps the application, and the application this handler: held
  // weakly here, the dispatcher does not keep itself alive past the run.
  builder.set_command_handler(
      [weak = std::weak_ptr(dispatcher)](const shell::CommandCall& call) -> shell::CommandResult {
        const auto dispatcher = weak.lock();
        if (!dispatcher) return fail(bridge::not_allowed_text(call.command));
        return dispatcher->handle(call);
      });
  builder.set_setup([state = SetupState{*origin, quit, updates}](shell::Application& app) {
    // The step returns nothing to the builder, so a failed set-up has to end the process here.
    if (auto r = setup(app, state); !r) fatal("Failed to setup app: " + r.error().message);
  });

  auto built = builder.build();
  if (!built) fatal("error while running Corvane desktop: " + built.error().message);
  if (built->ended()) return 0;
  // Has to come before run, or pages would find each command refused.
  if (auto r = dispatcher->attach(built->app()); !r)
    fatal("error while running Corvane desktop: " + r.error().message);
  return built->run();
}

} // namespace corvane::app
