// The tray icon: Shell_NotifyIconW (version 4) on a hidden window of its own, which
// receives the icon's callbacks and "TaskbarCreated", and the menu it opens.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <string>

#include "base/result.hpp"
#include "shell/tray.hpp"
#include "shell/windows/handles.hpp"

namespace corvane::shell::windows {

inline constexpr wchar_t kTrayWindowClass[] = L"Corvane.Tray";

class Win32Tray final : public TrayIcon {
public:
  static Result<std::shared_ptr<Win32Tray>> create(const TrayOptions& options);
  ~Win32Tray() override;

  const std::string& id() const override { return options_.id; }
  Result<void> set_tooltip(std::string_view tooltip) override;
  bool is_shown() const override { return shown_; }

  // A balloon over the icon: the notification when toasts cannot be shown.
  Result<void> show_balloon(std::string_view title, std::string_view body);

  LRESULT handle(HWND hwnd, UINT message, WPARAM w, LPARAM l);

private:
  explicit Win32Tray(const TrayOptions& options) : options_(options) {}
  // NIM_ADD and NIM_SETVERSION: at creation, and again when Explorer has restarted.
  void add();
  void open_menu(int x, int y);
  NOTIFYICONDATAW data(UINT flags) const;

  TrayOptions options_;
  UniqueWindow hwnd_;
  UniqueIcon icon_;
  UniqueMenu menu_;
  std::wstring tooltip_;
  UINT taskbar_created_ = 0;
  bool shown_ = false;
};

} // namespace corvane::shell::windows
