#include "desktop/unread.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace corvane::desktop {
namespace {

struct CountCase {
  std::uint32_t count;
  std::string_view title;
  std::string_view tooltip;
};

constexpr CountCase kCounts[] = {
    {0, "Corvane", "Corvane"},
    {1, "(1) Corvane", "Corvane \u2014 1 unread"},
    {7, "(7) Corvane", "Corvane \u2014 7 unread"},
    {99, "(99) Corvane", "Corvane \u2014 99 unread"},
    {100, "(99+) Corvane", "Corvane \u2014 99+ unread"},
    {4294967295, "(99+) Corvane", "Corvane \u2014 99+ unread"},
};

TEST(UnreadTexts, FollowTheCount) {
  for (const CountCase& c : kCounts) {
    EXPECT_EQ(unread_title(c.count), c.title) << c.count;
    EXPECT_EQ(unread_tooltip(c.count), c.tooltip) << c.count;
  }
  // The dash is U+2014 with one space each side, three bytes in UTF-8.
  EXPECT_EQ(unread_tooltip(100).size(), 22u);
}

using Pixel = std::array<std::uint8_t, 4>;
constexpr Pixel kRed = {220, 38, 38, 255};
constexpr Pixel kWhite = {255, 255, 255, 255};
constexpr Pixel kClear = {0, 0, 0, 0};

Pixel pixel(const corvane::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (std::size_t{y} * image.width + x) * 4;
  return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

TEST(UnreadBadge, IsARedDiscInAWhiteRing) {
  const corvane::RgbaImage badge = unread_badge();
  ASSERT_EQ(badge.width, 16u);
  ASSERT_EQ(badge.height, 16u);
  ASSERT_EQ(badge.rgba.size(), 16u * 16u * 4u);

  int red = 0, white = 0, clear = 0;
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      const Pixel p = pixel(badge, x, y);
      red += p == kRed;
      white += p == kWhite;
      clear += p == kClear;
    }
  }
  EXPECT_EQ(red, 96);
  EXPECT_EQ(white, 68);
  EXPECT_EQ(clear, 92);

  struct Named {
    std::uint32_t x, y;
    Pixel expected;
  };
  constexpr Named kNamed[] = {
      {0, 0, kClear}, {15, 0, kClear}, {0, 15, kClear}, {15, 15, kClear},
      {0, 7, kClear}, {15, 7, kClear}, {8, 8, kRed},    {7, 7, kRed},
      {7, 1, kWhite}, {7, 14, kWhite}, {1, 7, kWhite},  {14, 8, kWhite},
  };
  for (const Named& n : kNamed) {
    EXPECT_EQ(pixel(badge, n.x, n.y), n.expected) << n.x << "," << n.y;
  }
  for (std::uint32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(pixel(badge, i, 0), kClear) << "top row " << i;
    EXPECT_EQ(pixel(badge, i, 15), kClear) << "bottom row " << i;
    EXPECT_EQ(pixel(badge, 0, i), kClear) << "left column " << i;
    EXPECT_EQ(pixel(badge, 15, i), kClear) << "right column " << i;
  }
}

} // namespace
} // namespace corvane::desktop
