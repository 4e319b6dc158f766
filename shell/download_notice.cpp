/*
 * Words the outcome of a download as a title and a body. The limit matters only to the too-large
 * case, which passes it through byte_size_text.
 */
#include "shell/download_notice.hpp"

namespace corvane::shell {

std::string byte_size_text(std::uint64_t bytes) {
  constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  const char* unit = nullptr;
  std::uint64_t scale = 1;
  // Stops at the largest unit that fits; sizes of 1024 TiB and more stay in TiB.
  for (const char* u : kUnits) {
    if (bytes < scale * 1024) break;
    scale *= 1024;
    unit = u;
  }
  if (!unit) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  // Tenths, rounded down: a limit is never shown larger than it is.
  const std::uint64_t tenths = bytes / scale * 10 + bytes % scale * 10 / scale;
  // 1536 bytes give scale 1024 and 15 tenths, shown as 1.5 KiB; 1024 bytes give 10 tenths, shown
  // as 1 KiB.
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10) text += "." + std::to_string(tenths % 10);
  return text + " " + unit;
}

DownloadNotice download_notice(DownloadEnd end, std::string_view file_name, std::uint64_t limit) {
  const std::string name(file_name);
  switch (end) {
  case DownloadEnd::saved:
    return {"Download finished", name};
  case DownloadEnd::too_large:
    return {"Download stopped",
            name + " is larger than " + byte_size_text(limit) + ", the most a download may take."};
  case DownloadEnd::failed:
    break;
  }
  return {"Download failed", name + " could not be saved."};
}

} // namespace corvane::shell
