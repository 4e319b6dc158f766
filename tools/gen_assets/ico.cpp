/*
 * Assembles an icon file in one pass over a buffer whose final size is known beforehand.
 * build_ico() checks the images and adds up the total, writes the header and the directory with
 * offsets computed in advance, then appends the image data. The PNG bytes are copied without being
 * inspected.
 */
#include "tools/gen_assets/ico.hpp"

#include <limits>

namespace corvane::gen_assets {
namespace {

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

// The low half goes first, so 0x12345678 comes out as 78 56 34 12.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}

} // namespace

Result<std::vector<std::uint8_t>> build_ico(std::span<const IcoImage> images) {
  if (images.empty() || images.size() > 0xffff) return fail("ICO: need 1 to 65535 images");
  std::size_t total = kHeaderSize + kEntrySize * images.size();
  for (const IcoImage& image : images) {
    if (image.size == 0 || image.size > 256) return fail("ICO: image sizes are 1 to 256");
    total += image.png.size();
  }
  // Directory entries hold 32-bit sizes and offsets; this bound keeps the narrowing casts below
  // from losing bits.
  if (total > std::numeric_limits<std::uint32_t>::max()) return fail("ICO: too large");

  std::vector<std::uint8_t> out;
  out.reserve(total);
  put16(out, 0); // reserved
  put16(out, 1); // type: icon
  put16(out, static_cast<std::uint32_t>(images.size()));
  // Image data starts right after the directory: with 7 images at 6 + 16 * 7 = 118. Each entry
  // then moves the offset on by its own PNG's length.
  auto offset = static_cast<std::uint32_t>(kHeaderSize + kEntrySize * images.size());
  for (const IcoImage& image : images) {
    // A width or height byte of 0 means 256.
    out.push_back(static_cast<std::uint8_t>(image.size & 0xff));
    out.push_back(static_cast<std::uint8_t>(image.size & 0xff));
    out.push_back(0); // no palette
    out.push_back(0); // reserved
    put16(out, 1);    // colour planes
    put16(out, 32);   // bits per pixel
    put32(out, static_cast<std::uint32_t>(image.png.size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(image.png.size());
  }
  // The data must follow in the same order as the entries, or the offsets written above would
  // point at the wrong images.
  for (const IcoImage& image : images)
    out.insert(out.end(), image.png.begin(), image.png.end());
  return out;
}

} // namespace corvane::gen_assets
