// Reading and replacing the window-state file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.hpp"

namespace corvane::state {

// A few hundred bytes a window: a longer file is no state file of ours, and reading
// it would only hold up the window.
inline constexpr std::size_t kLargestStateFile = 1 << 20;

// The whole file, when it is a regular file of at most kLargestStateFile bytes. An
// error when it is missing, cannot be read, or is anything else (a folder, a device,
// a FIFO, which is never waited on, a longer file).
Result<std::string> read_file(const std::filesystem::path& path);

// Puts the written temporary file `from` in the place of `to`, replacing it whole.
using PutInPlace = std::function<std::error_code(const std::filesystem::path& from,
                                                 const std::filesystem::path& to)>;
std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes `bytes` to a temporary file of its own beside `path`, flushes it to the disk
// and only then puts it in place, so that a process that dies, a disk that fills or
// a power cut mid-write leaves the previous file as it was, and two processes saving
// at once leave one whole file or the other. Creates the missing folders first.
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes,
                          const PutInPlace& put_in_place = rename_over);

} // namespace corvane::state
