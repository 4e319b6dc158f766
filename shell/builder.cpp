/*
 * Gathers the installed parts into one shared core, initialises the facilities in order and yields
 * a Built that runs the event loop. A facility can stop the build early, which leaves that Built
 * without an application. Page commands are collected only once every facility has been
 * initialised, and the backend is settled last.
 */
#include "shell/builder.hpp"

#include <algorithm>

#include "shell/core.hpp"

namespace corvane::shell {

Builder::Builder(RuntimeFactory factory, std::vector<std::string> args)
    : factory_(std::move(factory)), args_(std::move(args)) {}

Builder& Builder::install(std::unique_ptr<Facility> facility) {
  facilities_.push_back(std::move(facility));
  return *this;
}

Builder& Builder::set_command_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::set_setup(SetupStep setup) {
  setup_ = std::move(setup);
  return *this;
}

std::vector<std::string_view> Builder::facility_names() const {
  std::vector<std::string_view> names;
  for (const auto& f : facilities_)
    names.push_back(f->name());
  return names;
}

// Good for one build only: the factory, arguments, handler, facilities and set-up step are moved
// out of the builder.
Result<Built> Builder::build() {
  auto core = std::make_shared<Application::Core>();
  core->factory = std::move(factory_);
  core->args = std::move(args_);
  core->handler = std::move(handler_);
  core->facilities = std::move(facilities_);
  Application app(core);

  Built built;
  for (auto& facility : core->facilities) {
    auto init = facility->initialise(app);
    // A backend that cannot start (no display) is no fault of the facility that asked
    // for it first: its own message says what is missing.
    if (!init && !core->runtime_error.message.empty()) return core->runtime_error;
    if (!init) return Error{std::string(facility->name()) + ": " + init.error().message};
    // app_ is still empty here, so ended() is true and the destructor has nothing to release.
    if (init.value() == Facility::Init::end_process) return built;
  }
  for (auto& facility : core->facilities)
    for (auto& command : facility->page_commands())
      core->commands.push_back(std::move(command));
  std::sort(core->commands.begin(), core->commands.end(),
            [](const PageCommand& a, const PageCommand& b) { return a.name < b.name; });

  // Brings the backend up if no facility has done so, which lets run() take its value unchecked.
  if (auto rt = app.runtime(); !rt) return rt.error();
  built.app_ = app;
  built.setup_ = std::move(setup_);
  return built;
}

// A moved-from optional still holds an Application, but one with a null core_, hence both tests.
Built::~Built() {
  if (!app_ || !app_->core_) return; // ended early, or moved from
  app_->core_->windows.clear();
  app_->core_->trays.clear();
  app_->core_->runtime.reset();
}

int Built::run() {
  auto runtime = app_->runtime();
  int status = runtime.value()->run([this] {
    if (setup_) setup_(*app_);
  });
  app_->run_exit_hooks();
  return status;
}

} // namespace corvane::shell
