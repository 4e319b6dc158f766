/*
 * Gathers the page commands into one sorted table and runs calls from it once a gate has admitted
 * them. attach fills the table, derives the gate from its names and gives the runtime a caller
 * check made from the same gate, so it has to succeed before any call can. handle only reads that
 * state: admission first, then the look-up, then the run. A command answers with JSON text or an
 * error.
 */
#include "app/commands.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

#include "bridge/decode.hpp"
#include "bridge/errors.hpp"
#include "corvane/config.hpp"
#include "desktop/notifications.hpp"
#include "desktop/show_unread.hpp"

namespace corvane::app {

namespace {
using Json = nlohmann::json;

// An error passes through unchanged; a value becomes JSON text, so the title Inbox is answered as
// "Inbox", quotes included.
template <class T> shell::CommandResult json_of(const Result<T>& r) {
  if (!r) return r.error();
  return Json(r.value()).dump();
}

// A command that acts on the calling window, which may have gone since the call.
shell::PageCommand on_window(std::string name,
                             std::function<shell::CommandResult(shell::Window&)> run) {
  return {std::move(name),
          [run = std::move(run)](shell::Application& app,
                                 const shell::CommandCall& call) -> shell::CommandResult {
            // Looked up by label at each call instead of captured, so the table keeps no window
            // alive.
            auto window = app.get_window(call.window_label);
            if (!window) return fail("the calling window no longer exists");
            return run(*window);
          }};
}

// The window shell's own operations that pages may use: read-only window queries,
// toggle-maximise and the application's name, version and identifier.
std::vector<shell::PageCommand> shell_commands() {
  // The lambda keeps the view, not a copy of its characters, so the text has to outlive the table.
  // The uses below pass fields of the build configuration.
  auto constant = [](std::string name, std::string_view value) {
    return shell::PageCommand{std::move(name),
                              [value](shell::Application&, const shell::CommandCall&) {
                                return json_of(Result(std::string(value)));
                              }};
  };
  return {
      constant("app:name", config::kBuild.product_name),
      constant("app:version", config::kBuild.version),
      constant("app:identifier", config::kBuild.app_id),
      on_window("window:title", [](shell::Window& w) { return json_of(w.title()); }),
      on_window("window:is_focused", [](shell::Window& w) { return json_of(w.is_focused()); }),
      on_window("window:is_visible", [](shell::Window& w) { return json_of(w.is_visible()); }),
      on_window("window:is_minimized", [](shell::Window& w) { return json_of(w.is_minimized()); }),
      on_window("window:is_maximized", [](shell::Window& w) { return json_of(w.is_maximized()); }),
      on_window("window:scale_factor", [](shell::Window& w) { return json_of(w.scale_factor()); }),
      on_window("window:inner_size",
                [](shell::Window& w) -> shell::CommandResult {
                  auto size = w.inner_size();
                  if (!size) return size.error();
                  return Json{{"width", size->width}, {"height", size->height}}.dump();
                }),
      on_window("window:toggle_maximize",
                [](shell::Window& w) -> shell::CommandResult {
                  // Success has no value to report, so the answer is the JSON text null; an empty
                  // string would not parse as JSON.
                  if (auto r = w.toggle_maximize(); !r) return r.error();
                  return std::string("null");
                }),
  };
}

// The client's own two commands. They answer null whenever their arguments decode,
// whatever became of their effects, and do nothing for a window that has gone.
std::vector<shell::PageCommand> own_commands() {
  return {
      {std::string(bridge::kSetUnreadCount),
       [](shell::Application& app, const shell::CommandCall& call) -> shell::CommandResult {
         // Decoded before the window is looked up, so malformed arguments are an error whether or
         // not the window still exists.
         auto count = bridge::decode_count(call.args_json);
         if (!count) return count.error();
         if (auto window = app.get_window(call.window_label))
           desktop::show_unread_count(app, *window, count.value());
         return std::string("null");
       }},
      {std::string(bridge::kNotifyDesktop),
       [](shell::Application& app, const shell::CommandCall& call) -> shell::CommandResult {
         auto args = bridge::decode_notify(call.args_json);
         if (!args) return args.error();
         if (auto window = app.get_window(call.window_label))
           desktop::notify(app, *window, args->title, args->body);
         return std::string("null");
       }},
  };
}
} // namespace

// Keeps the origin for attach to use; until that has succeeded, handle refuses each call.
CommandDispatcher::CommandDispatcher(url::Url production_origin)
    : production_origin_(std::move(production_origin)) {}

// Needs the built application, since the runtime and the facilities' commands come from it, and
// belongs before the event loop runs. The gate is stored last, so a first attach that fails leaves
// handle refusing.
Result<void> CommandDispatcher::attach(const shell::Application& app) {
  // One table of everything a page may call: the client's own commands, the shell's
  // operations and the facilities' commands, sorted for the look-up.
  commands_ = own_commands();
  for (auto& command : shell_commands())
    commands_.push_back(std::move(command));
  std::vector<std::string_view> offered;
  for (auto name : app.page_command_names())
    if (const auto* command = app.find_page_command(name)) commands_.push_back(*command);
  // The binary search in handle depends on this order and has to compare the same way. Names
  // should be unique: the sort does not keep the order of equal ones, and the search finds just
  // the first.
  std::sort(
      commands_.begin(), commands_.end(),
      [](const shell::PageCommand& a, const shell::PageCommand& b) { return a.name < b.name; });
  // Filled only after the sort: these views point into the table's own strings, which sorting or
  // adding commands would move. The client's own commands are left out of what the gate is told is
  // offered.
  for (const auto& command : commands_)
    if (!bridge::is_own_command(command.name)) offered.push_back(command.name);

  auto rt = app.runtime();
  if (!rt) return rt.error();
  auto gate = bridge::Gate::create((*rt)->asset_origin(), production_origin_, offered);
  if (!gate) return gate.error();
  // From here the dispatcher holds the application, so nothing the application keeps may own the
  // dispatcher in return. The caller check below therefore captures a copy of the gate, not
  // `this`.
  app_ = app;
  (*rt)->set_caller_check(
      [gate = gate.value()](const url::Url& caller, std::string_view label) -> Result<void> {
        // Judges the caller and its window label alone, without a command.
        if (gate.admits_caller({caller, label})) return success();
        return fail(std::string(bridge::kCallerNotAllowedText));
      });
  // Moved only now, after the caller check has taken its copy.
  gate_.emplace(std::move(gate.value()));
  return success();
}

// Admit (the caller, the grant, a scoped operation's target), then run.
shell::CommandResult CommandDispatcher::handle(const shell::CommandCall& call) const {
  // No gate means that attach has not run or has failed.
  if (!gate_) return fail(bridge::not_allowed_text(call.command));
  switch (gate_->admit_call({call.caller, call.window_label}, call.command, call.args_json)) {
  case bridge::Admission::not_allowed:
    return fail(bridge::not_allowed_text(call.command));
  case bridge::Admission::not_found:
    return fail(bridge::not_found_text(call.command));
  case bridge::Admission::allowed:
    break;
  }
  // Finds the first name not less than the command. Where app:name is followed by app:version, a
  // call for app:title lands on app:version, so the name is compared again before anything runs.
  auto at = std::lower_bound(
      commands_.begin(), commands_.end(), call.command,
      [](const shell::PageCommand& c, std::string_view name) { return c.name < name; });
  if (at == commands_.end() || at->name != call.command)
    return fail(bridge::not_found_text(call.command));
  // A command takes a mutable application but this method is const, hence the copy. app_ is set
  // whenever gate_ is, because attach assigns it first.
  shell::Application app = *app_;
  return at->run(app, call);
}

} // namespace corvane::app
