/*
 * Resolves a program name to a path by trying the absolute folders of PATH in order and taking the
 * first candidate that check_program accepts.
 */
#include "update/program_path.hpp"

#include <cstdlib>

#include "shell/process/start_program.hpp"

namespace corvane::update {

namespace {

namespace fs = std::filesystem;

// Windows separates entries with a semicolon, since a colon occurs inside paths such as C:\bin.
constexpr char kListSeparator = fs::path::preferred_separator == '\\' ? ';' : ':';

} // namespace

std::vector<fs::path> program_folders(std::string_view path_value) {
  std::vector<fs::path> folders;
  while (true) {
    // With colons as separators, /usr/bin:bin::/opt/x yields /usr/bin and /opt/x.
    const auto end = path_value.find(kListSeparator);
    const fs::path folder(path_value.substr(0, end));
    // An empty or relative entry would be looked up in the current folder.
    if (folder.is_absolute()) folders.push_back(folder);
    if (end == std::string_view::npos) return folders;
    path_value.remove_prefix(end + 1);
  }
}

Result<std::string> locate_program(const std::string& program) {
  if (fs::path(program).has_parent_path()) return program;
  const char* path = std::getenv("PATH");
  // An unset PATH is read as an empty one, which yields no folders and so the error below.
  for (const fs::path& folder : program_folders(path ? path : "")) {
    const std::string candidate = (folder / program).string();
    if (shell::check_program(candidate)) return candidate;
  }
  return fail("the program is not in any folder of PATH: " + program);
}

} // namespace corvane::update
