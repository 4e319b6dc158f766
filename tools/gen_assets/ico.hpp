// A Windows icon file holding PNG-compressed images, one per size: the ICONDIR header,
// one ICONDIRENTRY per image, then the PNG files themselves, all little-endian.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.hpp"

namespace corvane::gen_assets {

struct IcoImage {
  std::uint32_t size;                // square, 1 to 256 pixels
  std::span<const std::uint8_t> png; // a complete 32-bit RGBA PNG file
};

Result<std::vector<std::uint8_t>> build_ico(std::span<const IcoImage> images);

} // namespace corvane::gen_assets
