#include "policy/deep_link.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "policy/classify.hpp"
#include "policy/path_test.hpp"

namespace corvane::policy {
namespace {

// Byte for byte: a mixed-case prefix such as "Corvane://" is not ours and falls to
// the absolute-address rule, where the same-origin test refuses it.
constexpr std::string_view kLowerPrefix = "corvane://";
constexpr std::string_view kUpperPrefix = "CORVANE://";

// The parsed URL's own path, query and fragment, as they will be requested. The text
// handed in need not be that path: the parser escapes bytes (a "}" becomes "%7D", so
// a path of 700 of them grows past the length limit), replaces ill-formed UTF-8 and,
// in an absolute address, reads more forms than the raw text shows. The path that
// loads must pass the path test as well as the text.
bool loads_in_app_path(const url::Url& url) {
  std::string path(url.pathname());
  path += url.search();
  path += url.hash();
  return path_test(path);
}

std::optional<url::Url> resolve_scheme_link(std::string_view rest, const url::Url& origin) {
  if (rest.empty() || rest == "/") return origin;
  std::string candidate(rest.front() == '/' ? "" : "/");
  candidate += rest;
  if (!path_test(candidate)) return std::nullopt;
  auto resolved = url::Url::parse(candidate, &origin);
  if (!resolved || !same_origin(origin, *resolved) || !loads_in_app_path(*resolved))
    return std::nullopt;
  return resolved;
}

std::optional<url::Url> resolve_address(std::string_view text, const url::Url& origin) {
  // The parser reads "\" as "/" in special URLs, so the text we would examine below
  // and the address we would open could differ.
  if (text.find('\\') != std::string_view::npos) return std::nullopt;
  auto parsed = url::Url::parse(text);
  if (!parsed || !same_origin(origin, *parsed)) return std::nullopt;

  // The path comes from the text as given: the parser has already removed dot
  // segments, tabs and line breaks that the path test must see.
  const auto authority = text.find("://");
  if (authority == std::string_view::npos) return std::nullopt;
  const auto slash = text.find('/', authority + 3);
  const std::string_view candidate = slash == std::string_view::npos ? "/" : text.substr(slash);
  // The parser also reads "https:host/x", "https:///host/x" and tabs between the
  // slashes.
  if (!path_test(candidate) || !loads_in_app_path(*parsed)) return std::nullopt;
  return parsed;
}

} // namespace

std::optional<url::Url> resolve_deep_link(std::string_view link,
                                          const url::Url& production_origin) {
  const std::string_view text = text::trim_white_space(link);
  if (text.empty() || text.size() > kDeepLinkLimit) return std::nullopt;
  if (text.starts_with(kLowerPrefix) || text.starts_with(kUpperPrefix))
    return resolve_scheme_link(text.substr(kLowerPrefix.size()), production_origin);
  return resolve_address(text, production_origin);
}

std::optional<url::Url> first_deep_link(std::span<const std::string> args,
                                        const url::Url& production_origin) {
  for (const auto& arg : args)
    if (auto resolved = resolve_deep_link(arg, production_origin)) return resolved;
  return std::nullopt;
}

url::Url start_url(std::span<const std::string> args, const url::Url& production_origin) {
  if (args.empty()) return production_origin;
  return first_deep_link(args.subspan(1), production_origin).value_or(production_origin);
}

std::optional<url::Url> scheme_link_argument(std::span<const std::string> args,
                                             std::span<const std::string> schemes) {
  if (args.size() != 2) return std::nullopt;
  auto parsed = url::Url::parse(args[1]);
  if (!parsed) return std::nullopt;
  const bool declared =
      std::find(schemes.begin(), schemes.end(), parsed->scheme()) != schemes.end();
  if (!declared) return std::nullopt;
  return parsed;
}

} // namespace corvane::policy
