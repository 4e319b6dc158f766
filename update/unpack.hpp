// Unpacking a downloaded ZIP archive into the updater's folder with libarchive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.hpp"

namespace corvane::update {

// Whether an entry's name stays inside the folder it is unpacked into: relative, and
// without ".." among its parts.
bool is_contained_entry_name(std::string_view name);

// Unpacks the archive into `folder` and gives the path of its first entry whose name
// ends in "exe" or "msi". An entry that would leave the folder, a link, or a special
// file fails the whole unpacking before it is written; so does an archive whose files
// come to more than `max_bytes` (a few hundred kilobytes of archive can expand to
// gigabytes), as soon as it is seen.
Result<std::filesystem::path> unpack_zip(std::span<const std::uint8_t> archive,
                                         const std::filesystem::path& folder,
                                         std::uint64_t max_bytes);

} // namespace corvane::update
