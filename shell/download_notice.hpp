// What the desktop notification says when a download ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::shell {

enum class DownloadEnd {
  saved,
  too_large, // stopped at the download limit, nothing kept
  failed,    // the network or the disk failed, nothing kept
};

struct DownloadNotice {
  std::string title, body;
};

// `file_name` is the name the file has (or would have had) in the download folder.
DownloadNotice download_notice(DownloadEnd end, std::string_view file_name, std::uint64_t limit);

// "1 GiB", "512 KiB", "1.5 MiB", "100 bytes": the largest binary unit that leaves a
// whole number of tenths.
std::string byte_size_text(std::uint64_t bytes);

} // namespace corvane::shell
