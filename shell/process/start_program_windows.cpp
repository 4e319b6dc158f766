// Windows: the shell's own "open" (ShellExecuteExW), which takes the parameters as the
// one text they are, and starts installers and programs alike.
#include "shell/process/start_program.hpp"

#include <windows.h>

#include <shellapi.h>

#include "shell/windows/utf16.hpp"

namespace corvane::shell {

using windows::wide;

// Windows has no execute bit: what the shell can open is a file that exists.
Result<void> check_program(const std::string& program) {
  const DWORD attributes = GetFileAttributesW(wide(program).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail("the program does not exist");
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return fail("the program is not executable");
  return success();
}

Result<void> start_program(const std::string& program, std::string_view parameters) {
  if (auto startable = check_program(program); !startable) return startable;
  const std::wstring file = wide(program);
  const std::wstring text = wide(parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Started before this returns (the caller may end right after), and no error box.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = text.empty() ? nullptr : text.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info))
    return fail("cannot start the program: Windows error " + std::to_string(GetLastError()));
  return success();
}

} // namespace corvane::shell
