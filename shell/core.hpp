// The state behind an Application handle. Private to shell/.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/application.hpp"

namespace corvane::shell {

struct Application::Core {
  RuntimeFactory factory;
  std::once_flag runtime_once;
  std::unique_ptr<Runtime> runtime;
  Error runtime_error;

  std::vector<std::string> args;
  std::vector<std::unique_ptr<Facility>> facilities;
  std::vector<PageCommand> commands; // sorted by name
  CommandHandler handler;
  std::vector<std::shared_ptr<Window>> windows; // event-loop thread only
  std::vector<std::shared_ptr<TrayIcon>> trays; // event-loop thread only
  std::atomic<bool> exit_hooks_ran{false};
};

} // namespace corvane::shell
