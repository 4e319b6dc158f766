/*
 * Builds a ZIP archive in memory with libarchive, whose output reaches a string through the append
 * callback. Entries are written in the order given, with names, modes and link targets passed on
 * as they are. That lets a test make archives an ordinary packer would not.
 */
#include "tests/support/zip.hpp"

#include <archive.h>
#include <archive_entry.h>

namespace corvane::test {

namespace {

la_ssize_t append(archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  // libarchive takes the return value as the number of bytes consumed, so the full size reports
  // success.
  return static_cast<la_ssize_t>(size);
}

} // namespace

std::string make_zip(const std::vector<ZipEntry>& entries) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  // Zero turns blocking off. With a block size set, libarchive would by default pad the last
  // block, leaving extra bytes after the archive's end.
  archive_write_set_bytes_per_block(a, 0);
  archive_write_open(a, &out, nullptr, append, nullptr);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    switch (e.type) {
    case ZipEntry::Type::file:
      archive_entry_set_filetype(entry, AE_IFREG);
      // The size belongs to the header, so it has to be set before archive_write_header.
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
      break;
    case ZipEntry::Type::directory:
      archive_entry_set_filetype(entry, AE_IFDIR);
      break;
    case ZipEntry::Type::symlink:
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, e.content.c_str());
      break;
    }
    archive_entry_set_perm(entry, e.mode);
    archive_write_header(a, entry);
    if (e.type == ZipEntry::Type::file) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing writes the central directory through append, so `out` is not a complete archive until
  // this returns.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

} // namespace corvane::test
