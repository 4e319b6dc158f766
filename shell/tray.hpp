// A tray icon in the notification area, found by its id.
#pragma once

#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace corvane::shell {

class TrayIcon {
public:
  virtual ~TrayIcon() = default;
  virtual const std::string& id() const = 0;
  virtual Result<void> set_tooltip(std::string_view tooltip) = 0;
};

}  // namespace corvane::shell
