// Semantic versions and their precedence (https://semver.org/, section 11), with build
// metadata as the last tie-breaker so that 0.1.0+build.5 orders after 0.1.0.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::update {

struct SemVer {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release; // dot-separated identifiers, empty for none
  std::vector<std::string> build;       // likewise

  // The normalised text: major.minor.patch[-pre][+build].
  std::string to_string() const;
};

// Leading "v" characters removed, as release names often carry them.
std::string_view strip_v(std::string_view text);

// The strict semver grammar: no leading zeros in numbers, no empty identifiers.
std::optional<SemVer> parse_semver(std::string_view text);

// Negative, zero or positive as a orders before, with or after b.
int compare(const SemVer& a, const SemVer& b);

} // namespace corvane::update
