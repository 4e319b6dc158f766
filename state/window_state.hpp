// The window-geometry facility: remembers each window's size, position and condition
// between runs in one JSON file in the user's roaming folder.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "shell/facility.hpp"
#include "shell/runtime.hpp"
#include "shell/window.hpp"
#include "state/record.hpp"
#include "state/restore_guard.hpp"

namespace corvane::state {

inline constexpr std::string_view kStateFileName = ".window-state.json";

class WindowStateFacility : public shell::Facility {
public:
  // The file is `file_name` in the folder named `app_id` inside the roaming folder.
  WindowStateFacility(std::string app_id, StateFlags kinds, std::string file_name);

  std::string_view name() const override { return "window-state"; }
  // Reads the file into the cache; a missing or malformed file leaves it empty.
  Result<Init> initialise(shell::Application& app) override;
  // Restores the new window and records its moves, resizes and close requests.
  void window_created(shell::Application& app, shell::Window& window) override;
  // Saves every kind; a failure is not reported to anyone.
  void exit(shell::Application& app) override;
  std::vector<shell::PageCommand> page_commands() override;

  // Applies the window's stored record to it; the first failed window request ends it.
  Result<void> restore(shell::Window& window, StateFlags kinds);
  // Refreshes the records of the existing windows, then writes the whole cache.
  Result<void> save(const shell::Application& app, StateFlags kinds);

  std::optional<WindowRecord> record(std::string_view label) const;

private:
  void track(shell::Window& window);
  void on_moved(shell::Window& window, corvane::PhysicalPosition position);
  void on_resized(shell::Window& window, corvane::PhysicalSize size);
  void on_close_requested(shell::Window& window);
  Result<void> apply(shell::Window& window, const WindowRecord& record, StateFlags kinds) const;
  Result<void> adopt(shell::Window& window, StateFlags kinds);
  void fit_to_monitor(shell::Window& window) const;
  corvane::PhysicalSize bounded_size(const shell::Window& window, const WindowRecord& record) const;

  std::string app_id_;
  StateFlags kinds_;
  std::string file_name_;
  shell::Runtime* runtime_ = nullptr;
  std::optional<std::filesystem::path> path_;

  RestoreGuard restore_guard_; // always taken before cache_mutex_
  mutable std::mutex cache_mutex_;
  StateCache cache_;
};

} // namespace corvane::state
