// The committed images are the generator's output, byte for byte, and the program
// carries exactly those bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "assets/assets.hpp"
#include "tests/support/temp_dir.hpp"
#include "tools/gen_assets/figure.hpp"
#include "tools/gen_assets/generate.hpp"

namespace corvane::assets {
namespace {

namespace fs = std::filesystem;

const fs::path kAssetsDir = fs::path(CORVANE_SOURCE_DIR) / "assets";

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, so a missing image shows up as a mismatch
  // in the comparisons below.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads two bytes, low byte first: 0x34 0x12 gives 0x1234. There is no bounds check, so the caller
// must know that at + 1 is inside the buffer.
std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8);
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  // The low half comes first: 78 56 34 12 gives 0x5678 | (0x1234 << 16) = 0x12345678. le16 returns
  // an unsigned value, so a high half with its top bit set shifts without overflow.
  return le16(b, at) | (le16(b, at + 2) << 16);
}

// A fresh folder of this user's, removed afterwards.
struct TempDir {
  TempDir() : path(test::make_temp_dir("corvane-assets")) {}
  // Runs as well when a failed ASSERT leaves the test early. The path is empty when no folder
  // could be made, and then there is nothing to remove.
  ~TempDir() {
    if (!path.empty()) fs::remove_all(path);
  }
  fs::path path;
};

TEST(Generator, RegeneratesTheCommittedFilesByteForByte) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  auto written = gen_assets::write_assets(dir.path);
  ASSERT_TRUE(written.ok()) << written.error().message;

  std::set<std::string> generated;
  for (const auto& entry : fs::directory_iterator(dir.path)) {
    const std::string name = entry.path().filename().string();
    generated.insert(name);
    EXPECT_EQ(read_bytes(entry.path()), read_bytes(kAssetsDir / name))
        << name << " differs from the generator's output; run `ninja regenerate_assets`";
  }
  // A committed image the generator no longer makes would be stale.
  for (const auto& entry : fs::directory_iterator(kAssetsDir)) {
    const std::string name = entry.path().filename().string();
    const std::string ext = entry.path().extension().string();
    // Only image types are checked, so other kinds of files may live in the assets folder without
    // failing the test.
    if (ext == ".png" || ext == ".ico") {
      EXPECT_TRUE(generated.count(name)) << name << " is not made by the generator";
    }
  }
  // One PNG for each size plus the .ico file. The loops above compare only files that exist, so an
  // image missing from both folders would show up only in this count.
  EXPECT_EQ(generated.size(), gen_assets::kIconSizes.size() + 1);
}

TEST(EmbeddedAssets, AreTheCommittedFiles) {
  // The loop indexes both lists with the same i, so a difference in length has to stop the test
  // here.
  ASSERT_EQ(icon_pngs().size(), gen_assets::kIconSizes.size());
  for (std::size_t i = 0; i < icon_pngs().size(); ++i) {
    const IconPng& icon = icon_pngs()[i];
    EXPECT_EQ(icon.size, gen_assets::kIconSizes[i]);
    const auto file = read_bytes(kAssetsDir / ("icon-" + std::to_string(icon.size) + ".png"));
    EXPECT_EQ(std::vector<std::uint8_t>(icon.png.begin(), icon.png.end()), file)
        << "icon " << icon.size;
  }
  const auto tray = read_bytes(kAssetsDir / "icon-32.png");
  EXPECT_EQ(std::vector<std::uint8_t>(tray_png().begin(), tray_png().end()), tray);
}

// Windows reads the directory, not the PNGs, to pick an image: every entry must give
// its size and point at exactly the PNG of that size.
TEST(IconFile, DirectoryListsEveryPngAtItsSize) {
  const auto ico = read_bytes(kAssetsDir / "corvane.ico");
  // The size checks are ASSERTs because the reads after them are unchecked: first the 6-byte
  // header, then, once the count is known, 16 bytes for each entry.
  ASSERT_GE(ico.size(), 6u);
  EXPECT_EQ(le16(ico, 0), 0u);
  EXPECT_EQ(le16(ico, 2), 1u); // icon, not cursor
  ASSERT_EQ(le16(ico, 4), gen_assets::kIconSizes.size());
  ASSERT_GE(ico.size(), 6 + 16 * gen_assets::kIconSizes.size());

  // Images must follow the directory in its own order with no gaps. With 3 sizes the first would
  // start at 6 + 16 * 3 = 54, and each later one where the previous ends.
  std::size_t expected_offset = 6 + 16 * gen_assets::kIconSizes.size();
  for (std::size_t i = 0; i < gen_assets::kIconSizes.size(); ++i) {
    const std::uint32_t size = gen_assets::kIconSizes[i];
    const std::size_t entry = 6 + 16 * i;
    SCOPED_TRACE("entry for " + std::to_string(size));
    EXPECT_EQ(ico[entry], size % 256); // 0 stands for 256
    EXPECT_EQ(ico[entry + 1], size % 256);
    EXPECT_EQ(le16(ico, entry + 4), 1u);  // planes
    EXPECT_EQ(le16(ico, entry + 6), 32u); // bits per pixel
    const std::uint32_t length = le32(ico, entry + 8);
    const std::uint32_t offset = le32(ico, entry + 12);
    EXPECT_EQ(offset, expected_offset);
    // Adding as size_t keeps a corrupt offset from wrapping in 32 bits where size_t is wider. The
    // check must hold before the iterators below are formed.
    ASSERT_LE(std::size_t{offset} + length, ico.size());
    const auto png = read_bytes(kAssetsDir / ("icon-" + std::to_string(size) + ".png"));
    EXPECT_EQ(std::vector<std::uint8_t>(ico.begin() + offset, ico.begin() + offset + length), png);
    expected_offset = std::size_t{offset} + length;
  }
  // The last image has to end the file, so trailing bytes fail too.
  EXPECT_EQ(expected_offset, ico.size());
}

} // namespace
} // namespace corvane::assets
