// The one permission set of the client, as data. It is granted to the window
// labelled `main`, for the built-in pages and for the production pages, and to
// nothing else. There are no denials: what is not listed is not granted.
#pragma once

#include <span>
#include <string_view>

namespace corvane::bridge {

// An operation a page may call. A scoped operation is granted only for target URLs
// that match one of its URL patterns; the operation checks its target against them.
struct Grant {
  std::string_view operation;
  std::span<const std::string_view> url_scope = {};
};

struct GrantGroup {
  std::string_view title;
  std::span<const Grant> grants;
};

std::span<const GrantGroup> grant_groups();

} // namespace corvane::bridge
