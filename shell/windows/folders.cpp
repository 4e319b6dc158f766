#include "shell/windows/folders.hpp"

#include <knownfolders.h>
#include <shlobj.h>

namespace corvane::shell::windows {

Result<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  // KF_FLAG_DONT_VERIFY: the folder's name even where the profile does not have it yet.
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
  if (FAILED(result)) {
    CoTaskMemFree(path);
    return fail("a per-user folder is unknown (HRESULT " +
                std::to_string(static_cast<unsigned long>(result)) + ")");
  }
  std::filesystem::path folder(path);
  CoTaskMemFree(path);
  return folder;
}

Result<std::filesystem::path> roaming_data_folder() {
  return known_folder(FOLDERID_RoamingAppData);
}

} // namespace corvane::shell::windows
