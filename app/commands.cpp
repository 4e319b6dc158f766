#include "app/commands.hpp"

#include <nlohmann/json.hpp>

#include <functional>

#include "bridge/commands.hpp"
#include "bridge/errors.hpp"
#include "corvane/config.hpp"
#include "desktop/notifications.hpp"
#include "desktop/show_unread.hpp"

namespace corvane::app {

namespace {
using Json = nlohmann::json;

template <class T> shell::CommandResult json_of(const Result<T>& r) {
  if (!r) return r.error();
  return Json(r.value()).dump();
}

using ShellOp = std::function<shell::CommandResult(shell::Window&)>;
struct ShellCommand {
  std::string_view name;
  ShellOp run;
};

const std::vector<ShellCommand>& shell_commands() {
  static const std::vector<ShellCommand> table{
      {"app:name",
       [](shell::Window&) { return json_of(Result(std::string(config::kBuild.product_name))); }},
      {"app:version",
       [](shell::Window&) { return json_of(Result(std::string(config::kBuild.version))); }},
      {"app:identifier",
       [](shell::Window&) { return json_of(Result(std::string(config::kBuild.app_id))); }},
      {"window:title", [](shell::Window& w) { return json_of(w.title()); }},
      {"window:is_focused", [](shell::Window& w) { return json_of(w.is_focused()); }},
      {"window:is_visible", [](shell::Window& w) { return json_of(w.is_visible()); }},
      {"window:is_minimized", [](shell::Window& w) { return json_of(w.is_minimized()); }},
      {"window:is_maximized", [](shell::Window& w) { return json_of(w.is_maximized()); }},
      {"window:scale_factor", [](shell::Window& w) { return json_of(w.scale_factor()); }},
      {"window:inner_size",
       [](shell::Window& w) -> shell::CommandResult {
         auto size = w.inner_size();
         if (!size) return size.error();
         return Json{{"width", size->width}, {"height", size->height}}.dump();
       }},
      {"window:toggle_maximize",
       [](shell::Window& w) -> shell::CommandResult {
         if (auto r = w.toggle_maximize(); !r) return r.error();
         return std::string("null");
       }},
  };
  return table;
}

// {"url": text}, the one scoped operation's target.
std::optional<url::Url> url_argument(std::string_view command, std::string_view args_json) {
  auto text = bridge::decode_url(command, args_json);
  if (!text) return std::nullopt;
  return url::Url::parse(text.value());
}
} // namespace

std::vector<std::string_view> shell_command_names() {
  std::vector<std::string_view> names;
  for (const auto& c : shell_commands())
    names.push_back(c.name);
  return names;
}

std::optional<shell::CommandResult> run_shell_command(std::string_view name,
                                                      shell::Window* window) {
  for (const auto& c : shell_commands()) {
    if (c.name != name) continue;
    if (!window) return shell::CommandResult(fail("the calling window no longer exists"));
    return c.run(*window);
  }
  return std::nullopt;
}

CommandDispatcher::CommandDispatcher(url::Url production_origin)
    : production_origin_(std::move(production_origin)) {}

Result<void> CommandDispatcher::attach(const shell::Application& app) {
  auto offered = shell_command_names();
  for (auto name : app.page_command_names())
    offered.push_back(name);
  auto rt = app.runtime();
  if (!rt) return rt.error();
  auto gate = bridge::Gate::create((*rt)->asset_origin(), production_origin_, offered);
  if (!gate) return gate.error();
  app_ = app;
  (*rt)->set_caller_check(
      [gate = gate.value()](const url::Url& caller, std::string_view label) -> Result<void> {
        if (gate.admits_caller({caller, label})) return success();
        return fail(bridge::caller_not_allowed_text());
      });
  gate_.emplace(std::move(gate.value()));
  return success();
}

shell::CommandResult CommandDispatcher::handle(const shell::CommandCall& call) const {
  if (!gate_) return fail(bridge::not_allowed_text(call.command));
  switch (gate_->admit({call.caller, call.window_label}, call.command)) {
  case bridge::Admission::not_allowed:
    return fail(bridge::not_allowed_text(call.command));
  case bridge::Admission::not_found:
    return fail(bridge::not_found_text(call.command));
  case bridge::Admission::allowed:
    break;
  }
  auto window = app_->get_window(call.window_label);
  return run(call, window.get());
}

shell::CommandResult CommandDispatcher::run(const shell::CommandCall& call,
                                            shell::Window* window) const {
  if (call.command == bridge::kSetUnreadCount) {
    auto count = bridge::decode_count(call.args_json);
    if (!count) return count.error();
    if (window) desktop::show_unread_count(*app_, *window, count.value());
    return std::string("null");
  }
  if (call.command == bridge::kNotifyDesktop) {
    auto args = bridge::decode_notify(call.args_json);
    if (!args) return args.error();
    if (window) desktop::notify(*app_, *window, args->title, args->body);
    return std::string("null");
  }
  if (auto result = run_shell_command(call.command, window)) return std::move(*result);

  // A scoped operation acts only on targets inside its scope.
  if (auto target = url_argument(call.command, call.args_json);
      target || call.command == "opener:open_url") {
    if (!target || !gate_->in_scope(call.command, *target))
      return fail(bridge::not_allowed_text(call.command));
  }
  if (const auto* command = app_->find_page_command(call.command)) {
    shell::Application app = *app_;
    return command->run(app, call);
  }
  return fail(bridge::not_found_text(call.command));
}

} // namespace corvane::app
