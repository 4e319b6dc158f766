// The generated image assets as a whole: every icon size as a PNG and the icon file
// that bundles them. Maintainers run the tool and commit its output; a test runs the
// same code and compares bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace corvane::gen_assets {

struct AssetFile {
  std::string name; // file name inside the assets folder
  std::vector<std::uint8_t> bytes;
};

// "icon-<size>.png" for each icon size, then "corvane.ico".
Result<std::vector<AssetFile>> generate_assets();

// Writes the generated files into `dir`, which must exist.
Result<void> write_assets(const std::filesystem::path& dir);

} // namespace corvane::gen_assets
