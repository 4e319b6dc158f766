#include "shell/windows/folders.hpp"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "shell/windows/utf16.hpp"

namespace corvane::shell::windows {

Result<std::string> roaming_data_folder(std::string_view app_id) {
  PWSTR path = nullptr;
  // KF_FLAG_DONT_VERIFY: the folder's name even where the profile does not have it yet.
  const HRESULT result =
      SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &path);
  if (FAILED(result)) {
    CoTaskMemFree(path);
    return fail("the roaming application-data folder is unknown (HRESULT " +
                std::to_string(static_cast<unsigned long>(result)) + ")");
  }
  std::string folder = utf8(path);
  CoTaskMemFree(path);
  return folder + "\\" + std::string(app_id);
}

} // namespace corvane::shell::windows
