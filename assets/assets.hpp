// The client's compiled-in assets: the offline page, the tray image and the
// application icons. Nothing here reads a file at run time.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.hpp"
#include "base/types.hpp"

namespace corvane::assets {

struct IconPng {
  std::uint32_t size; // square, in pixels
  std::span<const std::uint8_t> png;
};

// The stored tray image: a 32 x 32 RGBA PNG, the same file as the 32-pixel icon.
std::span<const std::uint8_t> tray_png();

// The application icon at 16, 24, 32, 48, 64, 128 and 256 pixels, smallest first.
std::span<const IconPng> icon_pngs();

// The offline notice, served as "/index.html" of the asset origin. Its host name and
// Retry address were filled in from the production origin when the client was built.
std::string_view offline_page();

// Decodes any PNG into 8-bit RGBA. Damaged or truncated input is an error, never a
// partial image.
Result<corvane::RgbaImage> decode_png(std::span<const std::uint8_t> png);

} // namespace corvane::assets
