/*
 * Reads and replaces the state file through the shared file helpers. Replacing goes in a fixed
 * order, folders, temporary file, then the swap, and stops at the first error.
 */
#include "state/file_io.hpp"

#include "shell/files/files.hpp"

namespace corvane::state {

Result<std::string> read_file(const std::filesystem::path& path) {
  return shell::files::read_regular_file(path, kLargestStateFile);
}

std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  return shell::files::rename_durably(from, to);
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes,
                          const PutInPlace& put_in_place) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return fail("cannot create " + path.parent_path().string() + ": " + error.message());

  auto temporary = shell::files::write_new_file_beside(path, bytes);
  if (!temporary) return temporary.error();
  // A code that tests true is a failure. The temporary file is then removed, and the swap's error
  // is reported even if the removal fails too.
  if (auto failed = put_in_place(*temporary, path)) {
    std::filesystem::remove(*temporary, error);
    return fail("cannot replace " + path.string() + ": " + failed.message());
  }
  return success();
}

} // namespace corvane::state
