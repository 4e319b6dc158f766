// The Linux backend: GTK 3 main loop on the main thread, WebKitGTK web views.
#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "shell/gtk/bridge.hpp"
#include "shell/gtk/downloads.hpp"
#include "shell/gtk/notifications.hpp"
#include "shell/gtk/options.hpp"
#include "shell/gtk/session_bus.hpp"
#include "shell/runtime.hpp"

namespace corvane::shell::gtk {

// Holds the GTK main loop together with the web context and session bus that its windows, tray
// icon and notifications use. The create function sets all of it up or returns an error, and run
// then blocks in the loop until a posted task quits it. Work reaches the loop through post, while
// spawn hands tasks to a pool of two threads.
class GtkRuntime : public Runtime {
public:
  static Result<std::unique_ptr<GtkRuntime>> create(const Options& options);
  ~GtkRuntime() override;

  Result<std::shared_ptr<Window>> create_window(const WindowOptions& options,
                                                const std::vector<PageScript>& scripts) override;
  Result<std::shared_ptr<TrayIcon>> create_tray(const TrayOptions& options) override;
  void set_command_handler(CommandHandler handler) override { handler_ = std::move(handler); }
  void set_caller_check(CallerCheck check) override { bridge_.check = std::move(check); }
  // In geometry.cpp.
  Result<std::vector<Monitor>> monitors() const override;
  Result<std::filesystem::path> roaming_data_folder() const override;
  void post(std::function<void()> task) override;
  void spawn(std::function<void()> task) override;
  // False unless run is in progress. The quit is itself posted, so tasks queued earlier still run
  // first.
  bool request_exit(int status) override;
  // Ends at once through _Exit: no destructors or atexit handlers run.
  void end_process(int status) override;
  int run(std::function<void()> on_start) override;
  std::string_view asset_origin() const override { return kAssetOrigin; }
  Result<void> open_with_default_handler(std::string_view url) override;
  Result<void> show_notification(std::uint32_t id, std::string_view title,
                                 std::string_view body) override;

  WebKitWebContext* web_context() const { return context_; }
  const std::string& filter_store_path() const { return filter_store_path_; }

private:
  GtkRuntime() = default;
  static gboolean drain(gpointer self);
  static gboolean on_end_signal(gpointer self);
  void tell_download_end(DownloadEnd end, const std::string& name, const std::string& path);

  WebKitWebContext* context_ = nullptr;
  GThreadPool* pool_ = nullptr;
  std::string app_name_;
  std::shared_ptr<SessionBus> session_bus_;
  std::unique_ptr<Notifier> notifier_;
  std::string filter_store_path_;
  CommandHandler handler_;
  // Points at handler_, so a handler set later takes effect without registering again; the context
  // keeps this address.
  BridgeHandlers bridge_{&handler_, {}};
  // The context holds a pointer to it, so the destructor releases the context before members go.
  DownloadRules downloads_{};

  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  // Guarded by queue_mutex_; three posts before the next drain add one idle source, not three.
  bool drain_scheduled_ = false;

  std::atomic<bool> running_{false};
  int exit_status_ = 0;
  // Their callbacks hold a bare pointer to this object, hence their removal in the destructor.
  std::vector<guint> signal_sources_;
};

} // namespace corvane::shell::gtk
