// The Corvane mark: a filled disc inside three thin concentric rings, in light violet on
// a transparent ground. One drawing serves the tray and every application-icon size.
#pragma once

#include <array>
#include <cstdint>

#include "base/types.hpp"

namespace corvane::gen_assets {

// The sizes of the application icon group; 32 is also the tray image.
inline constexpr std::array<std::uint32_t, 7> kIconSizes = {16, 24, 32, 48, 64, 128, 256};

// Draws the mark at `size` x `size` pixels, anti-aliased by even sub-sampling with
// integer arithmetic only, so that every compiler produces the same pixels. Colour
// channels stay the violet at every partial coverage (straight, not premultiplied,
// alpha); fully transparent pixels are all zero.
corvane::RgbaImage draw_figure(std::uint32_t size);

} // namespace corvane::gen_assets
