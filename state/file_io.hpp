// Reading and replacing the window-state file with the standard library only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.hpp"

namespace corvane::state {

// The whole file, read through an 8 KiB buffer. An error when it is missing or
// cannot be read.
Result<std::string> read_file(const std::filesystem::path& path);

// Puts the written temporary file `from` in the place of `to`, replacing it whole.
using PutInPlace = std::function<std::error_code(const std::filesystem::path& from,
                                                 const std::filesystem::path& to)>;
std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes `bytes` to a temporary file beside `path`, flushes it and only then puts it
// in place, so that a process that dies or a disk that fills mid-write leaves the
// previous file as it was. Creates the missing folders first.
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes,
                          const PutInPlace& put_in_place = rename_over);

} // namespace corvane::state
