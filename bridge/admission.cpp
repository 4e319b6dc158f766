#include "bridge/admission.hpp"

#include <algorithm>
#include <utility>

#include "bridge/commands.hpp"
#include "bridge/permissions.hpp"

namespace corvane::bridge {

Result<Gate> Gate::create(std::string_view asset_origin, const url::Url& production_origin,
                          std::span<const std::string_view> offered) {
  // The built-in pages' scheme is not special, so the standard leaves its origin opaque,
  // as a data: frame's is; the engine gives the scheme we register a tuple origin, and
  // that tuple tells them apart, which needs a host.
  auto assets = url::Url::parse(asset_origin);
  if (!assets || !assets->has_host()) {
    return fail("asset origin \"" + std::string(asset_origin) + "\" is not a URL with a host");
  }
  const url::Origin production = production_origin.origin();
  if (production.is_opaque()) return fail("the production origin is opaque");
  auto production_pages = url::UrlPattern::create(production.serialize() + "/*");
  if (!production_pages) return production_pages.error();

  std::vector<Entry> entries;
  for (const GrantGroup& group : grant_groups()) {
    for (const Grant& grant : group.grants) {
      Entry entry{std::string(grant.operation), true, is_own_command(grant.operation), {}};
      for (std::string_view pattern : grant.url_scope) {
        auto compiled = url::UrlPattern::create(pattern);
        if (!compiled) return compiled.error();
        entry.scope.push_back(std::move(compiled.value()));
      }
      entries.push_back(std::move(entry));
    }
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  for (std::string_view name : offered) {
    auto at = std::lower_bound(entries.begin(), entries.end(), name,
                               [](const Entry& e, std::string_view n) { return e.name < n; });
    if (at != entries.end() && at->name == name) {
      at->offered = true;
    } else {
      entries.insert(at, Entry{std::string(name), false, true, {}});
    }
  }
  return Gate(std::move(*assets), std::move(production_pages.value()), std::move(entries));
}

Gate::Gate(url::Url asset_origin, url::UrlPattern production, std::vector<Entry> entries)
    : asset_origin_(std::move(asset_origin)), production_(std::move(production)),
      entries_(std::move(entries)) {}

const Gate::Entry* Gate::find(std::string_view name) const {
  auto at = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const Entry& e, std::string_view n) { return e.name < n; });
  return at != entries_.end() && at->name == name ? &*at : nullptr;
}

bool Gate::is_built_in(const url::Url& page) const {
  return url::is_same_tuple(page, asset_origin_);
}

Admission Gate::admit(const Caller& caller, std::string_view command) const {
  // 1. Classify the caller.
  const bool built_in = is_built_in(caller.page);
  // 2. The client's own commands need no grant on its own pages. Everything else
  // needs a grant for this window and this kind of caller.
  if (built_in && is_own_command(command)) return Admission::allowed;
  const Entry* entry = find(command);
  const bool granted = entry != nullptr && entry->granted &&
                       caller.window_label == kGrantedWindow &&
                       (built_in || production_.test(caller.page));
  const bool offered = entry != nullptr && entry->offered;
  // A name that nothing offers has no grant to lack: a built-in page learns that it
  // does not exist, a remote page only that it may not call it.
  if (!granted && !(built_in && !offered)) return Admission::not_allowed;
  // 3. Dispatch: a grant for an operation this shell does not offer finds nothing.
  return offered ? Admission::allowed : Admission::not_found;
}

bool Gate::admits_caller(const Caller& caller) const {
  if (is_built_in(caller.page)) return true;
  return caller.window_label == kGrantedWindow && production_.test(caller.page);
}

bool Gate::in_scope(std::string_view operation, const url::Url& target) const {
  const Entry* entry = find(operation);
  if (entry == nullptr || !entry->granted) return false;
  if (entry->scope.empty()) return true;
  return std::any_of(entry->scope.begin(), entry->scope.end(),
                     [&](const url::UrlPattern& pattern) { return pattern.test(target); });
}

} // namespace corvane::bridge
