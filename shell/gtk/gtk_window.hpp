// A GtkWindow holding one WebKitWebView.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <vector>

#include "shell/runtime.hpp"
#include "shell/window.hpp"

namespace corvane::shell::gtk {

class GtkRuntime;
struct FirstLoad;

class GtkWindowImpl : public Window {
public:
  static Result<std::shared_ptr<Window>> create(GtkRuntime& runtime, const WindowOptions& options,
                                                const std::vector<PageScript>& scripts);
  ~GtkWindowImpl() override;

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
  // Geometry, in geometry.cpp.
  Result<PhysicalPosition> outer_position() const override;
  Result<PhysicalSize> min_inner_size() const override;
  Result<bool> is_fullscreen() const override;
  Result<bool> is_decorated() const override;
  Result<FrameExtents> frame_extents() const override;
  bool knows_global_position() const override;
  Result<void> set_outer_position(PhysicalPosition position) override;
  Result<void> set_inner_size(PhysicalSize size) override;
  Result<void> maximize() override;
  Result<void> set_fullscreen(bool fullscreen) override;
  Result<void> set_decorated(bool decorated) override;
  void on_event(WindowEventHandler handler) override { handlers_.push_back(std::move(handler)); }

  WebKitWebView* web_view() const { return view_; }

private:
  explicit GtkWindowImpl(const WindowOptions& options);
  Result<void> alive() const;
  void fire(WindowEvent& event);

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_focus(GtkWidget*, GdkEventFocus*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  void apply_icons();
  // What the window was like when it was last shown, while it is hidden.
  struct Shown {
    PhysicalPosition position;
    bool maximized = false;
    bool fullscreen = false;
  };
  Shown* hidden();
  const Shown* hidden() const;
  // Moves and resizes, reported once a burst of configure events has been handled.
  void report_geometry_soon();
  static gboolean report_geometry(gpointer self);

  std::vector<RgbaImage> icons_;
  std::optional<RgbaImage> badge_;
  WindowOptions options_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::vector<WindowEventHandler> handlers_;
  std::shared_ptr<FirstLoad> first_load_;
  PhysicalPosition position_; // as last reported
  PhysicalSize size_;
  guint geometry_report_ = 0;
  std::string activation_token_; // for the next set_focus only
  // Taken at each hide. X11 gives a window that is not mapped no place (GTK answers
  // 0,0), and the window manager drops its maximised and full-screen states when it
  // withdraws it (and may report a move to 0,0 on the way).
  std::optional<Shown> shown_;
};

} // namespace corvane::shell::gtk
