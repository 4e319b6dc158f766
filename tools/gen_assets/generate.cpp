/*
 * Draws, encodes and bundles the icons in memory, then optionally writes them out.
 * generate_assets() touches no files, which lets its bytes be compared without a folder;
 * write_assets() calls it first and starts writing only when the whole set exists.
 */
#include "tools/gen_assets/generate.hpp"

#include <fstream>
#include <utility>

#include "tools/gen_assets/figure.hpp"
#include "tools/gen_assets/ico.hpp"
#include "tools/gen_assets/png_encode.hpp"

namespace corvane::gen_assets {

Result<std::vector<AssetFile>> generate_assets() {
  std::vector<AssetFile> files;
  for (std::uint32_t size : kIconSizes) {
    auto png = encode_png(draw_figure(size));
    if (!png.ok()) return png.error();
    files.push_back({"icon-" + std::to_string(size) + ".png", std::move(png.value())});
  }
  std::vector<IcoImage> images;
  for (std::size_t i = 0; i < kIconSizes.size(); ++i) {
    // files[i] belongs to kIconSizes[i] because the loop above appended in that order. The image
    // only borrows the bytes, so files must outlive the build_ico() call.
    images.push_back({kIconSizes[i], files[i].bytes});
  }
  auto ico = build_ico(images);
  if (!ico.ok()) return ico.error();
  files.push_back({"corvane.ico", std::move(ico.value())});
  return files;
}

Result<void> write_assets(const std::filesystem::path& dir) {
  auto files = generate_assets();
  if (!files.ok()) return files.error();
  for (const AssetFile& file : files.value()) {
    const std::filesystem::path path = dir / file.name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
    out.close();
    // Stops at the first failure; files written before it stay in place.
    if (!out) return fail("cannot write " + path.string());
  }
  return success();
}

} // namespace corvane::gen_assets
