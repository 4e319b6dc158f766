// The application handle: cheap to copy, shared by every handler.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "shell/facility.hpp"
#include "shell/runtime.hpp"
#include "shell/tray.hpp"
#include "shell/window.hpp"

namespace corvane::shell {

class Builder;
class Built;

class Application {
public:
  // The window with this label, or nullptr. Event-loop thread only.
  std::shared_ptr<Window> get_window(std::string_view label) const;
  // Creates a window with every facility's page scripts and tells the facilities.
  Result<std::shared_ptr<Window>> create_window(const WindowOptions& options);

  // The tray icon with this id, or nullptr. Event-loop thread only.
  std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) const;
  // Creates a tray icon and keeps it until the process ends. Event-loop thread only.
  Result<std::shared_ptr<TrayIcon>> create_tray(const TrayOptions& options);

  // Thread-safe.
  void post(std::function<void()> task) const;
  void spawn(std::function<void()> task) const;
  // Ends the event loop with `status`; the facilities' exit hooks run on the way out.
  // When the loop cannot be reached, the exit hooks run here and the process ends
  // with status 0 at once.
  void request_exit(int status) const;
  // The clean-up before another program takes this process's place: the facilities are
  // never told of an exit, so no exit hook runs, now or later. What the backend holds
  // goes with the process, which the caller ends next. False, with nothing let go,
  // when the exit hooks have run already: the client is on its way out.
  [[nodiscard]] bool release_without_exit_notification() const;
  // Takes back a release whose program did not start after all, so that the next exit
  // runs the exit hooks again. Only after a release that returned true.
  void undo_release() const;
  // Ends the process at once with `status`, from any thread, without the facilities'
  // exit hooks: the way out for a process whose saved state must stay as the last
  // normal exit left it (a self-update handing over to its installer).
  void end_process(int status) const;

  const std::vector<std::string>& args() const;

  // The installed facility of type F, or nullptr.
  template <class F> F* facility() const {
    for (auto* f : facilities())
      if (auto* found = dynamic_cast<F*>(f)) return found;
    return nullptr;
  }

  // A page command offered by a facility, by exact name, or nullptr.
  const PageCommand* find_page_command(std::string_view name) const;
  std::vector<std::string_view> page_command_names() const;

  // The backend, created on first use (see Builder). Fails when it cannot be loaded.
  Result<Runtime*> runtime() const;

private:
  friend class Builder;
  friend class Built;
  struct Core;
  explicit Application(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  std::vector<Facility*> facilities() const;
  void run_exit_hooks() const;

  std::shared_ptr<Core> core_;
};

} // namespace corvane::shell
