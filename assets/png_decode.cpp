#include <png.h>

#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "assets/assets.hpp"

namespace corvane::assets {
namespace {

// Ends the read, whatever state it is in; png_image_free is safe to call twice.
struct ImageGuard {
  png_image* image;
  ~ImageGuard() { png_image_free(image); }
};

Error png_error(const png_image& image) {
  return fail(std::string("PNG: ") + (image.message[0] != '\0' ? image.message : "cannot decode"));
}

} // namespace

// libpng's simplified reading interface keeps its setjmp/longjmp error handling inside
// the library and reports failures through the return value and image.message, so no
// jump ever crosses our frames.
Result<corvane::RgbaImage> decode_png(std::span<const std::uint8_t> png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ImageGuard guard{&image};
  if (png.empty()) return fail("PNG: no data");
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return png_error(image);

  image.format = PNG_FORMAT_RGBA;
  const std::uint64_t size = static_cast<std::uint64_t>(image.width) * image.height * 4;
  if (image.width == 0 || image.height == 0 || image.width > 0x7fffffff / 4 ||
      size > std::numeric_limits<std::size_t>::max()) {
    return fail("PNG: unusable image size");
  }
  corvane::RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  try {
    out.rgba.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return fail("PNG: image too large");
  }
  const auto stride = static_cast<png_int_32>(image.width * 4);
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), stride, nullptr)) {
    return png_error(image);
  }
  return out;
}

} // namespace corvane::assets
