#include "tools/gen_assets/figure.hpp"

#include <cstdint>

namespace corvane::gen_assets {
namespace {

constexpr std::uint8_t kViolet[3] = {181, 168, 255};

// The figure at its 32-pixel design size, in half pixels: the disc of radius 5 and
// rings of 1 pixel width centred on radii 8.5, 12 and 15.5. The outer ring's outer
// edge is the image's edge. Other sizes scale these linearly.
constexpr std::int64_t kDesignSize = 32;
struct Band {
  std::int64_t inner; // half pixels, inclusive
  std::int64_t outer; // half pixels, exclusive
};
constexpr Band kBands[] = {{0, 10}, {16, 18}, {23, 25}, {30, 32}};

// Sub-samples per pixel along each axis; 256 per pixel give alpha steps of 1.
constexpr std::int64_t kSub = 16;

// Whether the sub-sample at twice-scaled offset (u, v) from the centre lies in a band.
// Offsets are in units of 1 / (2 * kSub) pixel; a band edge of h half pixels at the
// design size lies at h * size / (2 * kDesignSize) pixels, that is h * size * kSub /
// kDesignSize offset units, so comparing squares multiplied by kDesignSize^2 keeps
// everything an exact integer.
bool covered(std::int64_t u, std::int64_t v, std::int64_t size) {
  const std::int64_t d2 = (u * u + v * v) * kDesignSize * kDesignSize;
  for (const Band& band : kBands) {
    const std::int64_t inner = band.inner * size * kSub;
    const std::int64_t outer = band.outer * size * kSub;
    if (d2 >= inner * inner && d2 < outer * outer) return true;
  }
  return false;
}

std::uint8_t coverage_alpha(std::int64_t x, std::int64_t y, std::int64_t size) {
  std::int64_t hits = 0;
  for (std::int64_t j = 0; j < kSub; ++j) {
    for (std::int64_t i = 0; i < kSub; ++i) {
      // Sub-sample centre x + (2i + 1) / (2 kSub) minus the image centre size / 2,
      // multiplied by 2 kSub.
      const std::int64_t u = 2 * kSub * x + 2 * i + 1 - kSub * size;
      const std::int64_t v = 2 * kSub * y + 2 * j + 1 - kSub * size;
      if (covered(u, v, size)) ++hits;
    }
  }
  constexpr std::int64_t total = kSub * kSub;
  return static_cast<std::uint8_t>((255 * hits + total / 2) / total);
}

} // namespace

corvane::RgbaImage draw_figure(std::uint32_t size) {
  corvane::RgbaImage image;
  image.width = size;
  image.height = size;
  image.rgba.assign(static_cast<std::size_t>(size) * size * 4, 0);
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      const std::uint8_t alpha = coverage_alpha(x, y, size);
      if (alpha == 0) continue;
      std::uint8_t* pixel = &image.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      pixel[0] = kViolet[0];
      pixel[1] = kViolet[1];
      pixel[2] = kViolet[2];
      pixel[3] = alpha;
    }
  }
  return image;
}

} // namespace corvane::gen_assets
