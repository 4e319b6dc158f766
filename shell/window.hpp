// A top-level window with its web view, as the portable code sees it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/types.hpp"
#include "url/url.hpp"

namespace corvane::shell {

class WindowEvent {
public:
  // page_loaded: the web view has finished loading a page, or has given it up.
  enum class Kind { close_requested, moved, resized, focus_changed, destroyed, page_loaded };

  explicit WindowEvent(Kind kind) : kind_(kind) {}
  // The new outer position of a moved window, and the new inner size of a resized one.
  static WindowEvent moved(PhysicalPosition position) {
    WindowEvent event(Kind::moved);
    event.position_ = position;
    return event;
  }
  static WindowEvent resized(PhysicalSize size) {
    WindowEvent event(Kind::resized);
    event.size_ = size;
    return event;
  }
  Kind kind() const { return kind_; }
  PhysicalPosition position() const { return position_; }
  PhysicalSize size() const { return size_; }

  // Only meaningful for close_requested: the window stays open.
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

private:
  Kind kind_;
  PhysicalPosition position_;
  PhysicalSize size_;
  bool close_prevented_ = false;
};

using WindowEventHandler = std::function<void(WindowEvent&)>;

// Answers whether the web view may go on. Called on the event-loop thread.
using UrlDecision = std::function<bool(const url::Url&)>;

struct WindowOptions {
  std::string label;
  url::Url url; // the web view's first address
  std::string title;
  LogicalSize inner_size;
  LogicalSize min_inner_size;
  bool resizable = true;
  UrlDecision on_navigation; // before the main document loads an address
  UrlDecision on_new_window; // a page asks for a new window; true lets a pop-up open
  // Regular expressions (the restricted syntax of engine content filters) matching
  // every address on_navigation may allow in the top frame. A backend may stop any
  // other top-frame document load before its request is sent and report it to
  // on_navigation instead. Empty: every load is decided by on_navigation alone.
  std::vector<std::string> top_frame_filters;
  // The user's keyboard shortcut for quitting the application (Ctrl+Q).
  std::function<void()> on_quit_key;
};

// Every request may fail; callers that ignore failures do so explicitly.
// Windows are used on the event-loop thread only. A hidden window answers the queries
// of its geometry and condition (position, maximised, full screen) as it was when last
// shown, and sends no moves or resizes until it is shown again.
class Window {
public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  virtual Result<void> navigate(const url::Url& url) = 0;
  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<void> minimize() = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> set_focus() = 0;
  // A token the desktop handed a later launch of the client (XDG activation, a
  // startup id); the next set_focus presents it, so the system lets the window rise.
  virtual Result<void> set_activation_token(std::string_view token) = 0;
  virtual Result<void> set_title(std::string_view title) = 0;
  // As a double click on the title bar does.
  virtual Result<void> toggle_maximize() = 0;
  // The window's icon at several sizes; the system picks the one it needs.
  virtual Result<void> set_icons(std::vector<RgbaImage> icons) = 0;
  // The taskbar badge; nullptr removes it.
  virtual Result<void> set_overlay_icon(const RgbaImage* icon) = 0;

  virtual Result<std::string> title() const = 0;
  virtual Result<bool> is_focused() const = 0;
  virtual Result<bool> is_visible() const = 0;
  virtual Result<bool> is_minimized() const = 0;
  virtual Result<bool> is_maximized() const = 0;
  virtual Result<double> scale_factor() const = 0;
  virtual Result<PhysicalSize> inner_size() const = 0;

  // Geometry in physical pixels: the outer position is the top-left corner of the
  // frame on the virtual screen, the inner size that of the content.
  virtual Result<PhysicalPosition> outer_position() const = 0;
  virtual Result<PhysicalSize> min_inner_size() const = 0;
  virtual Result<bool> is_fullscreen() const = 0;
  virtual Result<bool> is_decorated() const = 0;
  // The frame the system puts around the inner size; zeros where it draws none, or
  // does not say.
  virtual Result<FrameExtents> frame_extents() const { return FrameExtents{}; }
  // False where the system neither tells a client its global position nor lets it
  // choose one; outer_position and set_outer_position are then meaningless.
  virtual bool knows_global_position() const = 0;
  virtual Result<void> set_outer_position(PhysicalPosition position) = 0;
  virtual Result<void> set_inner_size(PhysicalSize size) = 0;
  virtual Result<void> maximize() = 0;
  virtual Result<void> set_fullscreen(bool fullscreen) = 0;
  virtual Result<void> set_decorated(bool decorated) = 0;

  // Receives every event of the window; several handlers may be added.
  virtual void on_event(WindowEventHandler handler) = 0;
};

} // namespace corvane::shell
