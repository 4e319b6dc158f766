/*
 * Reads small files under a size limit and replaces files by way of a temporary one, using POSIX
 * calls. A replacement takes two calls: write_new_file_beside flushes the new content to disk,
 * then rename_durably gives it the final name. Keeping both files in one folder keeps them on one
 * file system, which rename needs.
 */
#include "shell/files/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/instance/unique_fd.hpp"

namespace corvane::shell::files {

namespace {

using instance::UniqueFd;

std::string too_large(const std::filesystem::path& path, std::size_t limit) {
  return path.string() + " is larger than " + std::to_string(limit) + " bytes";
}

// Reads errno, so call it before anything else that may change it.
std::string failure(std::string_view what, const std::filesystem::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

// A write may take only part of the bytes, so the loop goes on with the rest; an interrupted call
// is repeated.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

} // namespace

Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return fail(failure("cannot open", path));
  struct stat st {};
  // Examines the open descriptor, not the path, so the checks apply to the very file that is read.
  if (::fstat(fd.get(), &st) != 0) return fail(failure("cannot examine", path));
  if (!S_ISREG(st.st_mode)) return fail(path.string() + " is not a regular file");
  if (static_cast<std::uintmax_t>(st.st_size) > limit) return fail(too_large(path, limit));
  // The file may grow while it is read: past the limit is too large all the same.
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(failure("cannot read", path));
    if (n == 0) return text;
    if (text.size() + static_cast<std::size_t>(n) > limit) return fail(too_large(path, limit));
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

Result<std::filesystem::path> write_new_file_beside(const std::filesystem::path& target,
                                                    std::string_view bytes) {
  std::string name = target.string() + ".XXXXXX.tmp";
  // The 4 is the length of ".tmp", which follows the X's; mkostemps writes the chosen letters into
  // name itself.
  UniqueFd fd(::mkostemps(name.data(), 4, O_CLOEXEC));
  if (!fd) return fail(failure("cannot create a file beside", target));
  if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
    // The message is built before unlink, which could overwrite errno.
    const std::string message = failure("cannot write", name);
    ::unlink(name.c_str());
    return fail(message);
  }
  return std::filesystem::path(name);
}

std::error_code rename_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
  // A bare file name has an empty parent path, which open would refuse.
  const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : ".";
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // An error from here on comes after the rename, so the new file is already in place under `to`.
  if (!dir || ::fsync(dir.get()) != 0) return {errno, std::generic_category()};
  return {};
}

} // namespace corvane::shell::files
