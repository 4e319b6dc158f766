/*
 * Reads small files under a size limit and replaces files by way of a temporary one, using Win32
 * calls. write_new_file_beside leaves a flushed file next to the target, and rename_durably then
 * moves it over the target. Handles are held by OwnedHandle, so each return path closes them.
 */
#include "shell/files/files.hpp"

#include <windows.h>

#include <memory>
#include <random>

namespace corvane::shell::files {

namespace {

using OwnedHandle = std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)>;

// CreateFileW reports failure as INVALID_HANDLE_VALUE, which is not null; mapping it to null lets
// callers test the pointer and keeps CloseHandle away from it.
OwnedHandle owned(HANDLE handle) {
  return OwnedHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle, CloseHandle);
}

std::string failure(std::string_view what, const std::filesystem::path& path) {
  return std::string(what) + " " + path.string() + ": " +
         std::system_category().message(static_cast<int>(GetLastError()));
}

std::wstring random_part() {
  static constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::wstring part;
  // The array size counts the terminating null, so the 1 taken off leaves 36 characters to choose
  // from.
  for (int i = 0; i < 8; ++i)
    part += kLetters[random() % (sizeof kLetters / sizeof kLetters[0] - 1)];
  return part;
}

} // namespace

Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  // Sharing all three kinds of access lets others write, rename or delete the file while it is
  // being read.
  auto file = owned(CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return fail(failure("cannot open", path));
  // A pipe or a device under the name is no file of ours; a folder does not open.
  if (GetFileType(file.get()) != FILE_TYPE_DISK)
    return fail(path.string() + " is not a regular file");
  const std::string too_large =
      path.string() + " is larger than " + std::to_string(limit) + " bytes";
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return fail(failure("cannot examine", path));
  if (static_cast<unsigned long long>(size.QuadPart) > limit) return fail(too_large);
  std::string text;
  char buffer[8192];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr))
      return fail(failure("cannot read", path));
    if (n == 0) return text;
    // The file may have grown since its size was taken, so the limit is checked again before each
    // append.
    if (text.size() + n > limit) return fail(too_large);
    text.append(buffer, n);
  }
}

Result<std::filesystem::path> write_new_file_beside(const std::filesystem::path& target,
                                                    std::string_view bytes) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path name = target;
    name += L"." + random_part() + L".tmp";
    // CREATE_NEW refuses a name that exists, so no other file is overwritten; the loop then tries
    // another random part, up to 16 times.
    auto file = owned(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file && GetLastError() == ERROR_FILE_EXISTS) continue;
    if (!file) return fail(failure("cannot create a file beside", target));
    bool written = true;
    for (std::string_view rest = bytes; written && !rest.empty();) {
      DWORD n = 0;
      // WriteFile takes a 32-bit count, so the bytes go out in pieces of at most 1 MiB.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 20));
      written = WriteFile(file.get(), rest.data(), chunk, &n, nullptr) && n > 0;
      rest.remove_prefix(n);
    }
    if (!written || !FlushFileBuffers(file.get())) {
      // Built first, because closing and deleting may change the last error.
      const std::string message = failure("cannot write", name);
      // The file was opened without sharing, so DeleteFileW would fail while this handle is open.
      file.reset();
      DeleteFileW(name.c_str());
      return fail(message);
    }
    return name;
  }
  return fail("cannot create a file beside " + target.string() + ": every name was taken");
}

// The rename is written through to the disk before it returns: nothing is left to
// flush afterwards.
std::error_code rename_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return {static_cast<int>(GetLastError()), std::system_category()};
  return {};
}

} // namespace corvane::shell::files
