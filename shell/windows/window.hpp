// The top-level window: per-monitor DPI aware, sized in logical pixels at creation and
// kept above its minimum size by WM_GETMINMAXINFO, hidden or destroyed as the close
// handlers decide. Its content is a child window, the area the web view is to fill.
#pragma once

#include <windows.h>

#include <shobjidl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "shell/window.hpp"
#include "shell/windows/content_view.hpp"
#include "shell/windows/handles.hpp"

namespace corvane::shell::windows {

inline constexpr wchar_t kWindowClass[] = L"Corvane.Window";

inline PhysicalRect rect_of(const RECT& r) {
  return {
      {r.left, r.top},
      {static_cast<std::uint32_t>(r.right - r.left), static_cast<std::uint32_t>(r.bottom - r.top)}};
}
// The content area's window text is the address it was last asked to show.
inline constexpr wchar_t kContentClass[] = L"Corvane.Content";
// The resource number of the application's icon group.
inline constexpr int kIconResource = 32512;

class Win32Window final : public Window, public std::enable_shared_from_this<Win32Window> {
public:
  static Result<std::shared_ptr<Win32Window>> create(const WindowOptions& options);
  ~Win32Window() override;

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
  bool knows_global_position() const override { return true; }
  Result<void> set_outer_position(PhysicalPosition position) override;
  Result<void> set_inner_size(PhysicalSize size) override;
  Result<void> maximize() override;
  Result<void> set_fullscreen(bool fullscreen) override;
  Result<void> set_decorated(bool decorated) override;
  void on_event(WindowEventHandler handler) override { handlers_.push_back(std::move(handler)); }

  LRESULT handle(HWND hwnd, UINT message, WPARAM w, LPARAM l);

  // The area the web view fills, and the view once made.
  HWND content_area() const { return content_; }
  void set_view(std::unique_ptr<ContentView> view) { view_ = std::move(view); }
  // Tells the window's handlers that the view has finished a page, loaded or given up.
  void page_loaded() {
    WindowEvent loaded(WindowEvent::Kind::page_loaded);
    fire(loaded);
  }

private:
  explicit Win32Window(const WindowOptions& options) : options_(options) {}
  Result<void> open();
  void fire(WindowEvent& event);
  unsigned dpi() const;
  // The outer size of a content area of `inner` physical pixels at `dpi`.
  SIZE outer_size(PhysicalSize inner, unsigned dpi) const;
  void apply_overlay();
  Result<void> check() const;

  WindowOptions options_;
  HWND hwnd_ = nullptr;
  HWND content_ = nullptr;
  std::unique_ptr<ContentView> view_;
  std::vector<WindowEventHandler> handlers_;
  std::vector<UniqueIcon> icons_;
  UINT taskbar_button_created_ = 0;
  bool moved_while_maximized_ = false; // since it was last maximised
  ComPtr<ITaskbarList3> taskbar_;      // once the taskbar has made the window's button
  // The overlay asked for, kept until the button exists; nullopt when none was asked.
  std::optional<std::optional<RgbaImage>> overlay_wanted_;
  UniqueIcon overlay_;
  // While full screen: the style and placement to go back to.
  std::optional<std::pair<LONG_PTR, WINDOWPLACEMENT>> before_fullscreen_;
};

} // namespace corvane::shell::windows
