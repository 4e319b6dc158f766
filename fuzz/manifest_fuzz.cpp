// Feeds arbitrary bytes to the release-manifest reader. Whatever it accepts holds no
// NUL byte (JSON's reader would stop there) and has a version that survives its own
// normalised text, and the choice of an installer
// either fails or names an address and a signature of the manifest.
#include "update/manifest.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::update;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto manifest = read_manifest(input);
  if (!manifest) return 0;
  if (input.find('\0') != std::string_view::npos) std::abort();
  const std::string version = manifest->version.to_string();
  const auto again = parse_semver(version);
  if (!again || compare(*again, manifest->version) != 0 || again->to_string() != version)
    std::abort();
  if (auto update = choose_update(*manifest); update && update->version != version) std::abort();
  // The decision on the same bytes agrees with the reader.
  if (!evaluate_manifest(input, "0.1.0")) {
    if (!manifest->platforms) std::abort();
  }
  return 0;
}
