// The gate as the client builds it, for a shell that offers a few of its own
// operations, some granted and some not.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

#include "bridge/admission.hpp"

namespace corvane::bridge {

inline constexpr std::string_view kAssetOrigin = "corvane-asset://localhost";
inline constexpr std::string_view kProduction = "https://app.corvane.example";

// Granted and offered; granted but offered by no shell here ("window_state:save",
// "notification:batch"); offered and never granted (the window-changing ones).
inline constexpr std::string_view kOffered[] = {
    "app:name",
    "app:version",
    "app:identifier",
    "window:is_focused",
    "window:is_maximized",
    "window:inner_size",
    "window:toggle_maximize",
    "notification:show",
    "notification:permission_state",
    "notification:request_permission",
    "opener:open_url",
    "window:hide",
    "window:close",
    "window:set_position",
    "window:set_title",
    "window:create",
    "updater:check",
    "deep_link:register",
};

inline url::Url parsed(std::string_view text) {
  if (auto url = url::Url::parse(text)) return *std::move(url);
  ADD_FAILURE() << "does not parse: " << text;
  return *url::Url::parse("about:invalid");
}

inline Gate make_gate() {
  auto gate = Gate::create(kAssetOrigin, parsed(kProduction), kOffered);
  if (!gate) {
    ADD_FAILURE() << gate.error().message;
    std::abort();
  }
  return std::move(gate.value());
}

inline void PrintTo(Admission admission, std::ostream* out) {
  switch (admission) {
  case Admission::allowed:
    *out << "allowed";
    return;
  case Admission::not_allowed:
    *out << "not_allowed";
    return;
  case Admission::not_found:
    *out << "not_found";
    return;
  }
}

} // namespace corvane::bridge
