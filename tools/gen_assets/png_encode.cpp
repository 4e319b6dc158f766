#include "tools/gen_assets/png_encode.hpp"

#include <png.h>

#include <csetjmp>
#include <exception>
#include <string>
#include <utility>

namespace corvane::gen_assets {
namespace {

struct Sink {
  std::vector<std::uint8_t> bytes;
  bool out_of_memory = false;
  std::string error;
};

// Called from inside libpng's C frames, so no exception may leave it; a failed append is
// recorded and reported after the write.
void append(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  try {
    sink->bytes.insert(sink->bytes.end(), data, data + length);
  } catch (const std::exception&) {
    sink->out_of_memory = true;
  }
}

void flush(png_structp) {}

void on_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
  try {
    sink->error = message;
  } catch (const std::exception&) {
    // The write still fails; only the message is lost.
  }
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Everything between setjmp and a possible longjmp is a libpng call on objects made
// before the setjmp, so the jump skips no destructor.
bool write(png_structp png, png_infop info, const corvane::RgbaImage& image,
           std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, png_get_error_ptr(png), append, flush);
  // Fixed settings: best zlib compression and libpng's adaptive filter choice, which is
  // itself deterministic. No time or text chunks are written.
  png_set_compression_level(png, 9);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}

} // namespace

Result<std::vector<std::uint8_t>> encode_png(const corvane::RgbaImage& image) {
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return fail("PNG: the pixel buffer does not match the image size");
  }
  Sink sink;
  std::vector<png_bytep> rows(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // libpng only reads the rows; its row type is not const.
    rows[y] = const_cast<png_bytep>(&image.rgba[static_cast<std::size_t>(y) * image.width * 4]);
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
  if (png == nullptr) return fail("PNG: cannot create the writer");
  png_infop info = png_create_info_struct(png);
  const bool written = info != nullptr && write(png, info, image, rows);
  png_destroy_write_struct(&png, &info);
  if (!written)
    return fail("PNG: " + (sink.error.empty() ? std::string("write failed") : sink.error));
  if (sink.out_of_memory) return fail("PNG: out of memory");
  return std::move(sink.bytes);
}

} // namespace corvane::gen_assets
