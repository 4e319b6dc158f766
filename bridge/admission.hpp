// Which calls from page script reach a command at all.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"
#include "url/url.hpp"
#include "url/url_pattern.hpp"

namespace corvane::bridge {

enum class Admission { allowed, not_allowed, not_found };

// Who made a call. Both come from the engine: the URL of the frame that called and
// the label of its window. Nothing the page sends may fill them.
struct Caller {
  const url::Url& page;
  std::string_view window_label;
};

// The permission set compiled once at start-up for this client's origins and for
// the operations its shell offers. Answers without allocating.
class Gate {
public:
  // `asset_origin` is where the shell serves the built-in pages from (for example
  // "corvane-asset://localhost"); `offered` lists the shell's own operations that
  // it makes callable at all. The client's own commands are always offered.
  static Result<Gate> create(std::string_view asset_origin, const url::Url& production_origin,
                             std::span<const std::string_view> offered);

  Admission admit(const Caller& caller, std::string_view command) const;

  // False when admit() refuses every command to this caller, whatever it calls: a
  // transport may then answer without reading the calls.
  bool admits_caller(const Caller& caller) const;

  // A scoped operation, once admitted, may still act only on targets inside its
  // scope. True for granted operations without a scope.
  bool in_scope(std::string_view operation, const url::Url& target) const;

private:
  struct Entry {
    std::string name;
    bool granted = false;
    bool offered = false;
    std::vector<url::UrlPattern> scope;
  };

  Gate(url::Url asset_origin, url::UrlPattern production, std::vector<Entry> entries);
  const Entry* find(std::string_view name) const;
  bool is_built_in(const url::Url& page) const;

  url::Url asset_origin_;
  url::UrlPattern production_;
  std::vector<Entry> entries_; // sorted by name
};

} // namespace corvane::bridge
