/*
 * Checks the wording shown about a download: a byte count as a short size, and a title and body
 * for each listed way of ending.
 */
#include "shell/download_notice.hpp"

#include <gtest/gtest.h>

namespace corvane::shell {
namespace {

// Fractions are cut, not rounded: 1048575 bytes is 1023.999 KiB and must read 1023.9, not 1024.
// Above TiB no larger unit is used.
TEST(ByteSizeText, NeverShowsALimitLargerThanItIs) {
  const struct {
    std::uint64_t bytes;
    std::string_view text;
  } cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1 KiB"},
      {1536, "1.5 KiB"},
      {1024 * 1024 - 1, "1023.9 KiB"},
      {1024 * 1024, "1 MiB"},
      {1073741824, "1 GiB"},
      {1073741824ull * 5 / 2, "2.5 GiB"},
      {1099511627776ull * 2048, "2048 TiB"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(byte_size_text(c.bytes), c.text) << c.bytes;
}

TEST(DownloadNotice, NamesTheFileAndHowItEnded) {
  const struct {
    DownloadEnd end;
    std::string_view title, body;
  } cases[] = {
      {DownloadEnd::saved, "Download finished", "report (1).pdf"},
      {DownloadEnd::too_large, "Download stopped",
       "report (1).pdf is larger than 1 MiB, the most a download may take."},
      {DownloadEnd::failed, "Download failed", "report (1).pdf could not be saved."},
  };
  for (const auto& c : cases) {
    // 1 << 20 is 1048576 bytes, the "1 MiB" in the too_large body.
    const auto notice = download_notice(c.end, "report (1).pdf", 1 << 20);
    EXPECT_EQ(notice.title, c.title);
    EXPECT_EQ(notice.body, c.body);
  }
}

} // namespace
} // namespace corvane::shell
