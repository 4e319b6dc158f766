#include "desktop/unread.hpp"

#include <cmath>
#include <string_view>

#include "corvane/config.hpp"

namespace corvane::desktop {
namespace {

constexpr std::string_view kProduct = config::kBuild.product_name;
constexpr std::uint32_t kShownMax = 99;

// Decimal digits, or "99+" once the count no longer fits in two of them.
std::string shown_count(std::uint32_t count) {
  if (count > kShownMax) return "99+";
  return std::to_string(count);
}

} // namespace

std::string unread_title(std::uint32_t count) {
  std::string title;
  if (count != 0) title.append("(").append(shown_count(count)).append(") ");
  return title.append(kProduct);
}

std::string unread_tooltip(std::uint32_t count) {
  std::string tooltip(kProduct);
  if (count != 0) tooltip.append(" \u2014 ").append(shown_count(count)).append(" unread");
  return tooltip;
}

corvane::RgbaImage unread_badge() {
  constexpr std::uint32_t kSide = 16;
  constexpr double kCentre = 7.5;
  constexpr double kDiscRadius = 5.6;
  constexpr double kRingRadius = 7.2;
  constexpr std::uint8_t kRed[] = {220, 38, 38, 255};
  constexpr std::uint8_t kWhite[] = {255, 255, 255, 255};
  constexpr std::uint8_t kClear[] = {0, 0, 0, 0};

  corvane::RgbaImage image{kSide, kSide, {}};
  image.rgba.reserve(std::size_t{kSide} * kSide * 4);
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const double d = std::hypot(x - kCentre, y - kCentre);
      const std::uint8_t* pixel = d <= kDiscRadius ? kRed : d <= kRingRadius ? kWhite : kClear;
      image.rgba.insert(image.rgba.end(), pixel, pixel + 4);
    }
  }
  return image;
}

} // namespace corvane::desktop
