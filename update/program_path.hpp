// Where a program named without a folder is found: in the folders of PATH, as the
// shell's own search finds it, but only in absolute ones, never the current folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace corvane::update {

// The absolute folders of a PATH value, in order.
std::vector<std::filesystem::path> program_folders(std::string_view path_value);

// `program` itself when it names a folder; otherwise the first startable file of that
// name in the folders of PATH.
Result<std::string> locate_program(const std::string& program);

} // namespace corvane::update
