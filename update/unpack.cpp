#include "update/unpack.hpp"

#include <memory>
#include <optional>
#include <string>

#include <archive.h>
#include <archive_entry.h>

namespace corvane::update {

namespace {

constexpr const char* kTooLarge = "the archive unpacks to more than allowed";

struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

std::string archive_message(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "the archive cannot be read";
}

// A path in the system's own form: bytes on POSIX, UTF-16 on Windows.
[[maybe_unused]] void set_pathname(archive_entry* entry, const char* path) {
  archive_entry_set_pathname(entry, path);
}
[[maybe_unused]] void set_pathname(archive_entry* entry, const wchar_t* path) {
  archive_entry_copy_pathname_w(entry, path);
}

} // namespace

bool is_contained_entry_name(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  // A drive letter ("C:") names another folder on Windows.
  if (name.size() >= 2 && name[1] == ':') return false;
  while (true) {
    const auto sep = name.find_first_of("/\\");
    if (name.substr(0, sep) == "..") return false;
    if (sep == std::string_view::npos) return true;
    name.remove_prefix(sep + 1);
  }
}

Result<std::filesystem::path> unpack_zip(std::span<const std::uint8_t> bytes,
                                         const std::filesystem::path& folder,
                                         std::uint64_t max_bytes) {
  std::unique_ptr<archive, ReadDeleter> reader(archive_read_new());
  std::unique_ptr<archive, WriteDeleter> writer(archive_write_disk_new());
  if (!reader || !writer) return fail("out of memory");
  archive_read_support_format_zip(reader.get());
  // The entries' own names are checked above; libarchive refuses ".." and writing
  // through links once more on its side. Permissions keep their execute bits but lose
  // set-id bits and pass through the umask.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_NO_OVERWRITE);
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return fail(archive_message(reader.get()));

  std::optional<std::filesystem::path> installer;
  std::uint64_t left = max_bytes;
  archive_entry* entry = nullptr;
  while (true) {
    const int rc = archive_read_next_header(reader.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK) return fail(archive_message(reader.get()));

    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name ? raw_name : "";
    if (!is_contained_entry_name(name)) return fail("an entry would leave the folder: " + name);
    const auto type = archive_entry_filetype(entry);
    // ZIP has no hard links; symbolic links and special files are refused here.
    if (type != AE_IFREG && type != AE_IFDIR)
      return fail("an entry is neither a file nor a folder: " + name);
    // The size an entry declares is checked before it is written, the bytes it holds
    // while they are; the two may differ.
    if (archive_entry_size_is_set(entry) &&
        static_cast<std::uint64_t>(archive_entry_size(entry)) > left)
      return fail(kTooLarge);

    const std::filesystem::path target = folder / name;
    set_pathname(entry, target.c_str());
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
      return fail(archive_message(writer.get()));
    if (type == AE_IFREG) {
      const void* block;
      std::size_t size;
      la_int64_t offset;
      int data_rc;
      while ((data_rc = archive_read_data_block(reader.get(), &block, &size, &offset)) ==
             ARCHIVE_OK) {
        if (size > left) return fail(kTooLarge);
        left -= size;
        if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
          return fail(archive_message(writer.get()));
      }
      if (data_rc != ARCHIVE_EOF) return fail(archive_message(reader.get()));
      if (!installer && (name.ends_with("exe") || name.ends_with("msi"))) installer = target;
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
      return fail(archive_message(writer.get()));
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return fail(archive_message(writer.get()));
  if (!installer) return fail("the archive holds no installer");
  return std::move(*installer);
}

} // namespace corvane::update
