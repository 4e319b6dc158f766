/*
 * Parses an address, admits it by its scheme and has the shell open it; refusals and shell errors
 * both come back as a failed Result.
 */
#include "shell/windows/default_handler.hpp"

#include <windows.h>

#include <shellapi.h>

#include "shell/windows/utf16.hpp"
#include "url/url.hpp"

namespace corvane::shell::windows {

bool may_open_with_default_handler(std::string_view text) {
  const auto url = url::Url::parse(text);
  // Text that does not parse has no scheme to judge, so it is refused.
  if (!url) return false;
  const auto scheme = url->scheme();
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

Result<void> open_with_default_handler(std::string_view url) {
  if (!may_open_with_default_handler(url))
    return fail("only http, https, mailto and tel addresses go to a default program");
  // The structure holds only a pointer, so this string must outlive the ShellExecuteExW call.
  const std::wstring text = wide(url);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = text.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info))
    return fail("no program took the address: Windows error " + std::to_string(GetLastError()));
  return success();
}

} // namespace corvane::shell::windows
