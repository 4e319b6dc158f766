// What a backend provides. The portable Application drives it; only backends and
// tests see this interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "shell/facility.hpp"
#include "shell/result.hpp"
#include "shell/tray.hpp"
#include "shell/window.hpp"

namespace corvane::shell {

class Runtime {
public:
  virtual ~Runtime() = default;

  // Creates a window and its web view; scripts run in every page it loads, and
  // commands reach `on_command`.
  virtual Result<std::shared_ptr<Window>> create_window(const WindowOptions& options,
                                                        const std::vector<PageScript>& scripts) = 0;

  // Creates a tray icon with its menu. Event-loop thread only.
  virtual Result<std::shared_ptr<TrayIcon>> create_tray(const TrayOptions& options) = 0;

  // Page commands from any window go to this one handler, on the event-loop thread.
  virtual void set_command_handler(CommandHandler handler) = 0;
  // Without a check every caller's calls reach the handler.
  virtual void set_caller_check(CallerCheck check) = 0;

  // Thread-safe: runs `task` on the event-loop thread, in the order posted.
  virtual void post(std::function<void()> task) = 0;
  // Thread-safe: runs `task` on the background pool.
  virtual void spawn(std::function<void()> task) = 0;
  // Asks the event loop to end with `status`. False when the loop cannot be reached.
  virtual bool request_exit(int status) = 0;
  // Ends the process at once, without unwinding; used when an exit request could not
  // reach the loop. The headless runtime records it instead.
  virtual void end_process(int status) = 0;

  // Runs the event loop on the calling thread; `on_start` runs first, before any
  // other event. Returns the status given to request_exit.
  virtual int run(std::function<void()> on_start) = 0;

  // The origin from which the backend serves the client's own pages.
  virtual std::string_view asset_origin() const = 0;

  // Hands a URL's text to the system's default handler for its scheme.
  virtual Result<void> open_with_default_handler(std::string_view url) = 0;

  // Shows a desktop notification with the system's defaults for everything but the
  // two texts. Returns at once; an error only when the request is refused outright.
  virtual Result<void> show_notification(std::uint32_t id, std::string_view title,
                                         std::string_view body) = 0;
};

using RuntimeFactory = std::function<Result<std::unique_ptr<Runtime>>()>;

} // namespace corvane::shell
