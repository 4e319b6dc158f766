// Deep links: turning a link of our scheme, or an address of the service, into an
// address under the production origin. Pure; the callers route the window.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace corvane::policy {

// Longest link text, in bytes after trimming, that is examined at all.
inline constexpr std::size_t kDeepLinkLimit = 2048;

// An absolute URL at the production origin, or nullopt when the link is refused.
// Accepts "corvane://<in-app path>" (or all upper case "CORVANE://") and absolute
// addresses at the production origin; every candidate path passes the path test.
std::optional<url::Url> resolve_deep_link(std::string_view link, const url::Url& production_origin);

// The first argument that resolves, or nullopt. `args` excludes the program path.
std::optional<url::Url> first_deep_link(std::span<const std::string> args,
                                        const url::Url& production_origin);

// The main window's first address: the first argument after the program path that
// resolves, else the production origin.
url::Url start_url(std::span<const std::string> args, const url::Url& production_origin);

// The URL-scheme facility's own check of an argument list (program path first):
// exactly one argument after the program path, parsing as an absolute URL whose
// scheme is one of `schemes`. That URL, or nullopt.
std::optional<url::Url> scheme_link_argument(std::span<const std::string> args,
                                             std::span<const std::string> schemes);

} // namespace corvane::policy
