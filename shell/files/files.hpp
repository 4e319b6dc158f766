// Small files the client keeps between runs, read and replaced with the system's own
// calls: the standard library can neither tell what a path names before opening it
// nor say that written bytes have reached the disk.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.hpp"

namespace corvane::shell::files {

// The bytes of the regular file at `path` (links followed), when there are at most
// `limit` of them. Anything else is an error, and is never waited on: no file, a
// folder, a device, a FIFO, a longer file.
Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit);

// Writes `bytes` to a new file in the folder of `target`, named after it with a part
// no other writer uses, and flushes it to the disk. Its path.
Result<std::filesystem::path> write_new_file_beside(const std::filesystem::path& target,
                                                    std::string_view bytes);

// Puts `from` in the place of `to` in one step, replacing it whole, and flushes the
// folder's entries, so that the new name survives a crash or a power cut.
std::error_code rename_durably(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace corvane::shell::files
