// The release manifest that the release endpoint publishes, and the choice of the
// installer this build takes from it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "update/semver.hpp"

namespace corvane::update {

struct PlatformEntry {
  std::string url;
  std::string signature;
};

struct Manifest {
  SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  // Present when the manifest has "platforms"; then the top-level url and signature
  // are not read.
  std::optional<std::map<std::string, PlatformEntry, std::less<>>> platforms;
  PlatformEntry top_level;
};

// What a check found: the new version in its normalised form, and where the
// installer and its signature are.
struct Update {
  std::string version;
  std::string url;
  std::string signature;
};

// The platform keys of this build, most specific first.
inline constexpr std::string_view kPlatformKeys[] = {"windows-x86_64-nsis", "windows-x86_64"};

Result<Manifest> read_manifest(std::string_view json);

// The entry of the first platform key present, or the top-level one without platforms.
Result<Update> choose_update(const Manifest& manifest);

// The whole decision on a manifest body: an update when it names a version that orders
// strictly after `current_version`, nothing when it does not, an error when it is bad.
Result<std::optional<Update>> evaluate_manifest(std::string_view json,
                                                std::string_view current_version);

} // namespace corvane::update
