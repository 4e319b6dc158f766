// The stored tray image decodes to the figure, every icon decodes at its size, and
// damaged input is an error value.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assets/assets.hpp"

namespace corvane::assets {
namespace {

struct Pixel {
  std::uint8_t r, g, b, a;
};

Pixel pixel_at(const corvane::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// What the figure puts at a pixel k steps out from the centre along an axis. At 32
// pixels such a pixel spans distances k to k + 1: the disc reaches 5, the rings are a
// pixel wide around 8.5, 12 and 15.5.
enum class Expect { solid, gap, ring, half_ring };

struct RadialCase {
  std::uint32_t k;
  Expect expect;
};

constexpr RadialCase kRadius[] = {
    {0, Expect::solid}, {1, Expect::solid},      {2, Expect::solid},      {3, Expect::solid},
    {5, Expect::gap},   {6, Expect::gap},        {8, Expect::ring},       {9, Expect::gap},
    {10, Expect::gap},  {11, Expect::half_ring}, {12, Expect::half_ring}, {13, Expect::gap},
    {15, Expect::ring},
};

void expect_violet_or_clear(const Pixel& p) {
  if (p.a == 0) {
    EXPECT_EQ(p.r + p.g + p.b, 0);
  } else {
    EXPECT_EQ(p.r, 181);
    EXPECT_EQ(p.g, 168);
    EXPECT_EQ(p.b, 255);
  }
}

void expect_alpha(const Pixel& p, Expect expect) {
  switch (expect) {
  case Expect::solid:
    EXPECT_EQ(p.a, 255);
    break;
  case Expect::gap:
    EXPECT_LE(p.a, 8);
    break;
  case Expect::ring:
    EXPECT_GE(p.a, 224);
    break;
  case Expect::half_ring:
    EXPECT_GE(p.a, 96);
    EXPECT_LE(p.a, 160);
    break;
  }
}

TEST(TrayImage, DecodesToTheFigureAt32Pixels) {
  auto image = decode_png(tray_png());
  ASSERT_TRUE(image.ok()) << image.error().message;
  ASSERT_EQ(image->width, 32u);
  ASSERT_EQ(image->height, 32u);
  ASSERT_EQ(image->rgba.size(), 32u * 32u * 4u);

  for (std::uint32_t corner_x : {0u, 31u}) {
    for (std::uint32_t corner_y : {0u, 31u}) {
      EXPECT_EQ(pixel_at(*image, corner_x, corner_y).a, 0) << corner_x << "," << corner_y;
    }
  }
  // The centre lies on the corner of four pixels; walk out from it in all four
  // directions, so an off-centre or lopsided figure fails too.
  for (const RadialCase& c : kRadius) {
    const Pixel samples[] = {pixel_at(*image, 16 + c.k, 16), pixel_at(*image, 15 - c.k, 16),
                             pixel_at(*image, 16, 16 + c.k), pixel_at(*image, 16, 15 - c.k)};
    for (const Pixel& p : samples) {
      SCOPED_TRACE("k = " + std::to_string(c.k));
      expect_alpha(p, c.expect);
      expect_violet_or_clear(p);
    }
  }
}

TEST(IconImages, DecodeAtTheirSizeWithTheFigureCentred) {
  for (const IconPng& icon : icon_pngs()) {
    SCOPED_TRACE("icon " + std::to_string(icon.size));
    auto image = decode_png(icon.png);
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_EQ(image->width, icon.size);
    EXPECT_EQ(image->height, icon.size);
    const std::uint32_t mid = icon.size / 2;
    EXPECT_EQ(pixel_at(*image, mid, mid).a, 255);
    EXPECT_EQ(pixel_at(*image, mid - 1, mid - 1).a, 255);
    EXPECT_EQ(pixel_at(*image, 0, 0).a, 0);
    EXPECT_EQ(pixel_at(*image, icon.size - 1, icon.size - 1).a, 0);
  }
}

std::vector<std::uint8_t> tray_bytes() {
  return {tray_png().begin(), tray_png().end()};
}

struct BadInput {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

std::vector<BadInput> bad_inputs() {
  const auto good = tray_bytes();
  std::vector<BadInput> cases;
  cases.push_back({"empty", {}});
  const std::string text = "GIF89a this is not a PNG file at all";
  cases.push_back({"garbage", {text.begin(), text.end()}});
  cases.push_back({"signature only", {good.begin(), good.begin() + 8}});
  cases.push_back({"cut inside the header", {good.begin(), good.begin() + 20}});
  cases.push_back({"cut inside the image data", {good.begin(), good.begin() + good.size() / 2}});
  auto header_damaged = good;
  header_damaged[18] ^= 0x01; // a byte of the width, so the header's CRC fails
  cases.push_back({"header CRC mismatch", header_damaged});
  auto data_damaged = good;
  data_damaged[good.size() / 2] ^= 0xff;
  cases.push_back({"image data damaged", data_damaged});
  return cases;
}

TEST(DecodePng, RejectsDamagedInput) {
  for (const BadInput& c : bad_inputs()) {
    auto image = decode_png(c.bytes);
    ASSERT_FALSE(image.ok()) << c.name;
    EXPECT_FALSE(image.error().message.empty()) << c.name;
  }
}

} // namespace
} // namespace corvane::assets
