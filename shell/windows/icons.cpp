/*
 * Builds a Windows icon from RGBA pixels, and picks from several images the one that best fits a
 * wanted width. The picker returns a pointer into the caller's list, so it is good only while that
 * list stays alive and unchanged.
 */
#include "shell/windows/icons.hpp"

#include <cstdlib>
#include <cstring>

namespace corvane::shell::windows {

Result<UniqueIcon> make_icon(const RgbaImage& image) {
  const auto pixels = std::size_t(image.width) * image.height;
  // The copy loop below trusts this check for its bounds: a 16 by 16 image has 256 pixels and must
  // bring exactly 1024 bytes.
  if (pixels == 0 || image.rgba.size() != pixels * 4) return fail("an icon needs RGBA pixels");
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(image.width);
  header.bV5Height = -static_cast<LONG>(image.height); // rows from the top, as the image's
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  UniqueBitmap colour(CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                       DIB_RGB_COLORS, &bits, nullptr, 0));
  ReleaseDC(nullptr, screen);
  // The section owns the memory behind bits, so the pointer is good only as long as colour lives.
  if (!colour || !bits) return fail("cannot make the icon's bitmap");
  // Windows keeps the bytes of a 32-bit pixel as blue, green, red, alpha.
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < pixels; ++i) {
    out[i * 4 + 0] = image.rgba[i * 4 + 2];
    out[i * 4 + 1] = image.rgba[i * 4 + 1];
    out[i * 4 + 2] = image.rgba[i * 4 + 0];
    out[i * 4 + 3] = image.rgba[i * 4 + 3];
  }
  UniqueBitmap mask(
      CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr));
  if (!mask) return fail("cannot make the icon's mask");
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour.get();
  info.hbmMask = mask.get();
  UniqueIcon icon(CreateIconIndirect(&info)); // copies both bitmaps
  if (!icon) return fail("cannot make an icon: Windows error " + std::to_string(GetLastError()));
  return icon;
}

const RgbaImage* nearest_image(const std::vector<RgbaImage>& images, int size) {
  const RgbaImage* best = nullptr;
  for (const auto& image : images) {
    const int distance = std::abs(static_cast<int>(image.width) - size);
    // With widths 16 and 32 and a size of 24 both are 8 away, and the second test moves the choice
    // to 32. Of two equal widths the earlier image stays.
    if (!best || distance < std::abs(static_cast<int>(best->width) - size) ||
        (distance == std::abs(static_cast<int>(best->width) - size) && image.width > best->width))
      best = &image;
  }
  return best;
}

} // namespace corvane::shell::windows
