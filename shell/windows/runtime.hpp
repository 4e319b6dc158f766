// The Win32 backend: the message loop of the main thread, post() through a
// message-only window, the background pool, windows, tray icons, monitors, folders,
// the default programs and notifications (toasts, else the tray's balloon).
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/runtime.hpp"
#include "shell/windows/handles.hpp"
#include "shell/windows/pool.hpp"
#include "shell/windows/toast.hpp"

namespace corvane::shell::windows {

class Win32Tray;

struct Options {
  std::string app_id; // the AppUserModelID of the client's toasts
  std::string product_name;
  // The web view failed after the window was made: the process cannot go on.
  std::function<void(const std::string& error)> on_web_view_failure = {};
  // Shown in place of a service page that cannot be reached.
  std::string_view offline_page = {};
};

class Win32Runtime final : public Runtime {
public:
  // On the thread that is to run the loop: it owns every window.
  static Result<std::unique_ptr<Win32Runtime>> create(const Options& options);
  ~Win32Runtime() override;

  Result<std::shared_ptr<Window>> create_window(const WindowOptions& options,
                                                const std::vector<PageScript>& scripts) override;
  Result<std::shared_ptr<TrayIcon>> create_tray(const TrayOptions& options) override;
  void set_command_handler(CommandHandler handler) override { handler_ = std::move(handler); }
  void set_caller_check(CallerCheck check) override { check_ = std::move(check); }
  void post(std::function<void()> task) override;
  void spawn(std::function<void()> task) override { pool_.spawn(std::move(task)); }
  bool request_exit(int status) override;
  void end_process(int status) override;
  int run(std::function<void()> on_start) override;
  std::string_view asset_origin() const override { return kAssetOrigin; }
  Result<std::vector<Monitor>> monitors() const override;
  Result<std::filesystem::path> roaming_data_folder() const override;
  Result<void> open_with_default_handler(std::string_view url) override;
  Result<void> show_notification(std::uint32_t id, std::string_view title,
                                 std::string_view body) override;

  // Where the web view's transport hands a page's call: admitted by the caller check,
  // then answered by the command handler. Event-loop thread.
  CommandResult deliver(const CommandCall& call);

  LRESULT handle(HWND hwnd, UINT message, WPARAM w, LPARAM l);

private:
  explicit Win32Runtime(const Options& options) : options_(options) {}
  void run_posted();

  Options options_;
  bool com_ = false;
  UniqueWindow loop_window_; // message-only: post() and exit requests arrive here
  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  bool signalled_ = false; // a message for the queue is on its way
  Pool pool_{2};
  std::optional<Toasts> toasts_;
  std::vector<std::weak_ptr<Win32Tray>> trays_;
  CommandHandler handler_;
  CallerCheck check_;
};

RuntimeFactory runtime_factory(Options options);

} // namespace corvane::shell::windows
