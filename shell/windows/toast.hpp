// Toasts in the notification centre, for a client whose Start-menu shortcut carries
// its AppUserModelID (the installer makes it); without one Windows drops every toast.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace corvane::shell::windows {

// The toast's XML: the generic template with the two texts, escaped.
std::wstring toast_xml(std::wstring_view title, std::wstring_view body);

class Toasts {
public:
  // Succeeds only where toasts can be shown: the toast classes are registered (not on
  // Wine) and the shortcut exists. The error says which is missing.
  static Result<Toasts> open(std::wstring app_id, std::wstring_view product_name);

  // On a thread with COM initialised; returns once the notifier has the toast.
  Result<void> show(std::wstring_view title, std::wstring_view body) const;

private:
  explicit Toasts(std::wstring app_id) : app_id_(std::move(app_id)) {}
  std::wstring app_id_;
};

} // namespace corvane::shell::windows
