/*
 * Gives handles to one shared Core the operations of the running application: the runtime,
 * windows, trays, page commands and exit. The runtime is made on first need, and creating windows
 * or trays, posting, spawning and ending the process all go through it. The Core's lists keep
 * windows and trays alive, and its exit flag is shared by the hooks and the release calls.
 */
#include "shell/application.hpp"

#include <algorithm>
#include <mutex>

#include "shell/core.hpp"

namespace corvane::shell {

Result<Runtime*> Application::runtime() const {
  // The factory's outcome is kept, success or error: after a failure, later calls return the
  // stored error without trying again.
  std::call_once(core_->runtime_once, [this] {
    auto made = core_->factory();
    if (!made) {
      core_->runtime_error = made.error();
      return;
    }
    core_->runtime = std::move(made.value());
    // The Core owns the runtime and the runtime holds this handler, so a strong pointer here would
    // be a cycle that keeps both alive.
    std::weak_ptr<Core> weak = core_;
    core_->runtime->set_command_handler([weak](const CommandCall& call) -> CommandResult {
      auto core = weak.lock();
      if (!core || !core->handler) return fail("no page-command handler");
      return core->handler(call);
    });
  });
  if (!core_->runtime) return core_->runtime_error;
  return core_->runtime.get();
}

std::shared_ptr<Window> Application::get_window(std::string_view label) const {
  for (auto& w : core_->windows)
    if (w->label() == label) return w;
  return nullptr;
}

std::shared_ptr<TrayIcon> Application::tray_by_id(std::string_view id) const {
  for (auto& t : core_->trays)
    if (t->id() == id) return t;
  return nullptr;
}

Result<std::shared_ptr<TrayIcon>> Application::create_tray(const TrayOptions& options) {
  auto rt = runtime();
  if (!rt) return rt.error();
  auto made = (*rt)->create_tray(options);
  if (!made) return made.error();
  core_->trays.push_back(made.value());
  return made;
}

Result<std::shared_ptr<Window>> Application::create_window(const WindowOptions& options) {
  auto rt = runtime();
  if (!rt) return rt.error();
  std::vector<PageScript> scripts;
  for (auto& f : core_->facilities)
    for (auto& s : f->page_scripts())
      scripts.push_back(std::move(s));

  auto made = (*rt)->create_window(options, scripts);
  if (!made) return made.error();
  std::shared_ptr<Window> window = made.value();
  core_->windows.push_back(window);

  std::weak_ptr<Core> weak_core = core_;
  // Used only to compare addresses when the window is destroyed, never dereferenced.
  Window* raw = window.get();
  window->on_event([weak_core, raw](WindowEvent& event) {
    if (event.kind() != WindowEvent::Kind::destroyed) return;
    if (auto core = weak_core.lock())
      std::erase_if(core->windows, [raw](const auto& w) { return w.get() == raw; });
  });
  // Runs after the window is listed, so a facility can already find it with get_window.
  for (auto& f : core_->facilities)
    f->window_created(*this, *window);
  return window;
}

void Application::post(std::function<void()> task) const {
  if (auto rt = runtime()) (*rt)->post(std::move(task));
}

void Application::spawn(std::function<void()> task) const {
  if (auto rt = runtime()) (*rt)->spawn(std::move(task));
}

void Application::request_exit(int status) const {
  auto rt = runtime();
  if (rt && (*rt)->request_exit(status)) return;
  run_exit_hooks();
  if (rt) (*rt)->end_process(0);
}

bool Application::release_without_exit_notification() const {
  // The exchange returns the old value, so the first caller gets true and later ones false until
  // undo_release clears the flag.
  return !core_->exit_hooks_ran.exchange(true);
}

void Application::undo_release() const {
  core_->exit_hooks_ran = false;
}

void Application::end_process(int status) const {
  (void)release_without_exit_notification();
  if (auto rt = runtime()) (*rt)->end_process(status);
}

const std::vector<std::string>& Application::args() const {
  return core_->args;
}

std::vector<Facility*> Application::facilities() const {
  std::vector<Facility*> out;
  for (auto& f : core_->facilities)
    out.push_back(f.get());
  return out;
}

const PageCommand* Application::find_page_command(std::string_view name) const {
  auto& cmds = core_->commands;
  // The binary search needs the commands sorted by name. It yields the first name not less than
  // the one sought: looking for "b" among "a" and "c" lands on "c", hence the equality check
  // below.
  auto it = std::lower_bound(cmds.begin(), cmds.end(), name,
                             [](const PageCommand& c, std::string_view n) { return c.name < n; });
  return it != cmds.end() && it->name == name ? &*it : nullptr;
}

std::vector<std::string_view> Application::page_command_names() const {
  std::vector<std::string_view> names;
  for (const auto& c : core_->commands)
    names.push_back(c.name);
  return names;
}

void Application::run_exit_hooks() const {
  // The flag is set before the hooks run, so a hook that asks for exit again does not start them a
  // second time.
  if (core_->exit_hooks_ran.exchange(true)) return;
  for (auto& f : core_->facilities)
    f->exit(const_cast<Application&>(*this));
}

} // namespace corvane::shell
