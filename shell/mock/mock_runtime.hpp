// The headless runtime: records every request in order and lets a test fire the
// events a platform would. Deterministic: one queue, no threads, no sleeps.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/runtime.hpp"

namespace corvane::shell::mock {

class MockRuntime;

class MockWindow : public Window {
public:
  MockWindow(MockRuntime& runtime, const WindowOptions& options, std::vector<PageScript> scripts);

  const std::string& label() const override { return options_.label; }
  Result<void> navigate(const url::Url& url) override;
  Result<void> show() override;
  Result<void> hide() override;
  Result<void> minimize() override;
  Result<void> unminimize() override;
  Result<void> set_focus() override;
  Result<void> set_activation_token(std::string_view token) override;
  Result<void> set_title(std::string_view title) override;
  Result<void> toggle_maximize() override;
  Result<void> set_icons(std::vector<RgbaImage> icons) override;
  Result<void> set_overlay_icon(const RgbaImage* icon) override;
  Result<std::string> title() const override;
  Result<bool> is_focused() const override;
  Result<bool> is_visible() const override;
  Result<bool> is_minimized() const override;
  Result<bool> is_maximized() const override;
  Result<double> scale_factor() const override;
  Result<PhysicalSize> inner_size() const override;
  Result<PhysicalPosition> outer_position() const override;
  Result<PhysicalSize> min_inner_size() const override;
  Result<bool> is_fullscreen() const override;
  Result<bool> is_decorated() const override;
  Result<FrameExtents> frame_extents() const override;
  bool knows_global_position() const override;
  // Each setter notifies at once, as a system that reports its own changes
  // synchronously would; maximising fills the first monitor's work area.
  Result<void> set_outer_position(PhysicalPosition position) override;
  Result<void> set_inner_size(PhysicalSize size) override;
  Result<void> maximize() override;
  Result<void> set_fullscreen(bool fullscreen) override;
  Result<void> set_decorated(bool decorated) override;
  void on_event(WindowEventHandler handler) override { handlers_.push_back(std::move(handler)); }

  // Test controls.
  // A close request from the user; returns true when the close went through (the
  // window is then destroyed).
  bool fire_close_request();
  void fire(WindowEvent::Kind kind);
  // The web view about to load `url` in place / asked for a new window by a page.
  bool fire_navigation(const url::Url& url);
  bool fire_new_window(const url::Url& url);
  // The user drags or resizes the window: the new geometry, then the notification.
  void user_moves(PhysicalPosition to);
  void user_resizes(PhysicalSize to);

  const WindowOptions& options() const { return options_; }
  const std::vector<PageScript>& scripts() const { return scripts_; }
  const std::optional<url::Url>& current_url() const { return current_url_; }
  const std::optional<RgbaImage>& overlay() const { return overlay_; }

  bool visible = true;
  bool minimized = false;
  bool focused = true;
  bool maximized = false;
  bool fullscreen = false;
  bool decorated = true;
  double scale = 1.0;
  PhysicalPosition position;
  std::optional<PhysicalSize> size; // unset: the options' inner size at `scale`
  FrameExtents frame;               // the runtime's window_frame when made

private:
  Result<void> request(const std::string& what);

  MockRuntime& runtime_;
  WindowOptions options_;
  std::vector<PageScript> scripts_;
  std::vector<WindowEventHandler> handlers_;
  std::string title_;
  std::optional<url::Url> current_url_;
  std::optional<RgbaImage> overlay_;
  bool destroyed_ = false;
};

// Logs "tray.<request>"; the menu opens as a system's would, on the release of the
// right button (and of the left one when the options ask for it).
class MockTray : public TrayIcon {
public:
  MockTray(MockRuntime& runtime, const TrayOptions& options);

  const std::string& id() const override { return options_.id; }
  Result<void> set_tooltip(std::string_view tooltip) override;
  bool is_shown() const override { return shown; }

  // Test controls.
  void fire(const TrayEvent& event);
  void fire_activation_token(std::string_view token);
  // Whether a system shows the icon.
  bool shown = true;
  void choose(std::string_view item_id); // the user picks a menu entry

  const TrayOptions& options() const { return options_; }
  const std::string& tooltip() const { return tooltip_; }

private:
  MockRuntime& runtime_;
  TrayOptions options_;
  std::string tooltip_;
};

class MockRuntime : public Runtime {
public:
  Result<std::shared_ptr<Window>> create_window(const WindowOptions& options,
                                                const std::vector<PageScript>& scripts) override;
  Result<std::shared_ptr<TrayIcon>> create_tray(const TrayOptions& options) override;
  void set_command_handler(CommandHandler handler) override { handler_ = std::move(handler); }
  void set_caller_check(CallerCheck check) override { check_ = std::move(check); }
  Result<std::vector<Monitor>> monitors() const override;
  Result<std::filesystem::path> roaming_data_folder() const override;
  void post(std::function<void()> task) override { queue_.push_back(std::move(task)); }
  void spawn(std::function<void()> task) override;
  bool request_exit(int status) override;
  void end_process(int status) override;
  int run(std::function<void()> on_start) override;
  std::string_view asset_origin() const override { return kAssetOrigin; }
  Result<void> open_with_default_handler(std::string_view url) override;
  Result<void> show_notification(std::uint32_t id, std::string_view title,
                                 std::string_view body) override;

  // Test controls.
  static constexpr int kIdle = -1; // run() found nothing left to do and no exit request
  // Runs queued tasks, and when the queue is empty the next idle step, until an exit
  // is requested or nothing is left.
  void run_until_idle();
  // Steps a test schedules for when the loop has gone idle, one per idle turn.
  std::deque<std::function<void()>> idle_steps;
  // A page command as the backend would deliver it.
  CommandResult call(std::string_view command, std::string_view args_json, const url::Url& caller,
                     std::string_view window_label);
  MockWindow* window(std::string_view label) const;
  MockTray* tray(std::string_view id) const;

  std::vector<std::string> log;  // every request, in order
  std::set<std::string> failing; // requests (as logged) that fail
  bool loop_reachable = true;    // false: request_exit cannot reach the loop
  bool fail_create_window = false;
  // Fails with "monitors" in `failing`. One 1920 x 1080 screen with a 40-pixel panel.
  std::vector<Monitor> monitor_list{{{{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1040}}, 1.0}};
  // Unknown unless a test gives one.
  std::optional<std::filesystem::path> roaming_folder;
  bool global_positions = true;    // false: windows know no global position, as on Wayland
  FrameExtents window_frame;       // what the system draws around each new window
  std::optional<int> exit_status;  // given to request_exit
  std::optional<int> ended_status; // given to end_process

private:
  friend class MockWindow;
  friend class MockTray;
  Result<void> request(const std::string& what);

  std::deque<std::function<void()>> queue_;
  std::vector<std::shared_ptr<MockWindow>> windows_;
  std::vector<std::shared_ptr<MockTray>> trays_;
  CommandHandler handler_;
  CallerCheck check_;
};

} // namespace corvane::shell::mock
