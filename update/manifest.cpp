/*
 * Turns the text of a release manifest into a decision: an update, nothing, or an error.
 * evaluate_manifest runs the steps in order: read_manifest parses and validates the JSON into a
 * Manifest, choose_update picks the url and signature for this build, and the version comparison
 * decides whether they are offered. Failures travel up as Result errors, and the first one ends
 * the work.
 */
#include "update/manifest.hpp"

#include <nlohmann/json.hpp>

#include "update/rfc3339.hpp"
#include "url/url.hpp"

namespace corvane::update {

namespace {

using nlohmann::json;

// A required string member; an absent member or one of another type is an error.
Result<std::string> required_string(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return fail(std::string("missing field `") + name + "`");
  if (!it->is_string()) return fail(std::string("field `") + name + "` is not a string");
  return it->get<std::string>();
}

// An optional string member: absent and null are both "not given".
Result<std::optional<std::string>> optional_string(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return fail(std::string("field `") + name + "` is not a string");
  return std::optional<std::string>(it->get<std::string>());
}

// Serves both a member of "platforms" and the document itself, which carries the same two fields
// when there are no platforms.
Result<PlatformEntry> read_entry(const json& object) {
  if (!object.is_object()) return fail("a platform entry is not an object");
  auto url = required_string(object, "url");
  if (!url) return url.error();
  // The parsed URL is only a test; the entry keeps the address as the manifest spells it.
  if (!url::Url::parse(*url)) return fail("the installer address is not an absolute URL");
  auto signature = required_string(object, "signature");
  if (!signature) return signature.error();
  return PlatformEntry{std::move(*url), std::move(*signature)};
}

Result<SemVer> read_version(const json& object) {
  auto it = object.find("version");
  // `name` stands in only when `version` is absent; a `version` that is null or a number is an
  // error, with no fallback.
  if (it == object.end()) it = object.find("name");
  if (it == object.end()) return fail("missing field `version`");
  if (!it->is_string()) return fail("field `version` is not a string");
  auto version = parse_semver(strip_v(it->get_ref<const std::string&>()));
  if (!version) return fail("the version is not a semantic version");
  return std::move(*version);
}

} // namespace

Result<Manifest> read_manifest(std::string_view text) {
  // nlohmann's reader ends the text at a NUL byte and would read what comes before it.
  if (text.find('\0') != std::string_view::npos) return fail("the manifest is not JSON");
  const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, nlohmann reports a syntax error as a discarded value, so this is tested
  // before doc is used.
  if (doc.is_discarded()) return fail("the manifest is not JSON");
  if (!doc.is_object()) return fail("the manifest is not a JSON object");

  Manifest manifest;
  auto version = read_version(doc);
  if (!version) return version.error();
  manifest.version = std::move(*version);

  auto notes = optional_string(doc, "notes");
  if (!notes) return notes.error();
  manifest.notes = std::move(*notes);

  auto pub_date = optional_string(doc, "pub_date");
  if (!pub_date) return pub_date.error();
  if (*pub_date && !is_rfc3339_date_time(**pub_date))
    return fail("pub_date is not an RFC 3339 date-time");
  manifest.pub_date = std::move(*pub_date);

  if (auto it = doc.find("platforms"); it != doc.end()) {
    if (!it->is_object()) return fail("field `platforms` is not an object");
    // An empty "platforms" object still sets the map, so choose_update reports a missing entry
    // instead of falling back to top_level.
    manifest.platforms.emplace();
    for (const auto& [key, value] : it->items()) {
      // Entries for other platforms are validated as well, so one malformed entry rejects the
      // whole manifest.
      auto entry = read_entry(value);
      if (!entry) return entry.error();
      manifest.platforms->emplace(key, std::move(*entry));
    }
    return manifest;
  }
  auto entry = read_entry(doc);
  if (!entry) return entry.error();
  manifest.top_level = std::move(*entry);
  return manifest;
}

Result<Update> choose_update(const Manifest& manifest) {
  const std::string version = manifest.version.to_string();
  if (!manifest.platforms)
    return Update{version, manifest.top_level.url, manifest.top_level.signature};
  for (std::string_view key : kPlatformKeys)
    if (auto it = manifest.platforms->find(key); it != manifest.platforms->end())
      return Update{version, it->second.url, it->second.signature};
  return fail("the manifest has no entry for this platform");
}

Result<std::optional<Update>> evaluate_manifest(std::string_view json_text,
                                                std::string_view current_version) {
  auto manifest = read_manifest(json_text);
  if (!manifest) return manifest.error();
  // Choosing comes before comparing, so a manifest with no entry for this platform is an error
  // even when its version is not newer.
  auto update = choose_update(*manifest);
  if (!update) return update.error();
  const auto current = parse_semver(strip_v(current_version));
  if (!current) return fail("the current version is not a semantic version");
  // Equal versions count as no update: with 1.2.0 running, a manifest for 1.2.0 or 1.1.9 gives
  // nothing and 1.2.1 gives an update.
  if (compare(manifest->version, *current) <= 0) return std::optional<Update>();
  return std::optional<Update>(std::move(*update));
}

} // namespace corvane::update
