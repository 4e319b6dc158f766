// Encodes RGBA pixels as a PNG file (https://www.w3.org/TR/png/): 8-bit RGBA, colour
// type 6, not interlaced, with no ancillary chunks, so that the same pixels always give
// the same bytes with the same libpng and zlib.
#pragma once

#include <cstdint>
#include <vector>

#include "base/result.hpp"
#include "base/types.hpp"

namespace corvane::gen_assets {

Result<std::vector<std::uint8_t>> encode_png(const corvane::RgbaImage& image);

} // namespace corvane::gen_assets
