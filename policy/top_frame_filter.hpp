// The addresses a main-window document may load, as regular expressions in the
// restricted syntax that web-engine content filters accept (no alternation, no
// counted repetition). A backend can stop every other top-frame load before its
// request is sent; the navigation callback stays the one that decides.
#pragma once

#include <string>
#include <vector>

#include "url/url.hpp"

namespace corvane::policy {

// Built from the same tables as classify(): the production origin and the
// providers, for http(s) addresses without credentials.
std::vector<std::string> top_frame_url_filters(const url::Url& production_origin);

} // namespace corvane::policy
