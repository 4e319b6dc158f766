/*
 * Writes four string values under the scheme's class key, one after another, in the hive the scope
 * selects. The first failure ends the run with an error naming the key; values already written
 * stay.
 */
#include "shell/windows/url_scheme.hpp"

#include <windows.h>

#include "shell/windows/utf16.hpp"

namespace corvane::shell::windows {
namespace {

Result<void> set_value(HKEY root, const std::wstring& key, const wchar_t* name,
                       const std::wstring& value) {
  // REG_SZ data is counted in bytes with its terminating null: a value of 3 characters gives (3 +
  // 1) * 2 = 8, and the empty "URL Protocol" value still gives 2.
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  const LSTATUS status = RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(), bytes);
  if (status != ERROR_SUCCESS)
    return fail("cannot write the registry key " + utf8(key) + ": Windows error " +
                std::to_string(status));
  return success();
}

} // namespace

std::wstring open_command(const std::filesystem::path& program) {
  return L"\"" + program.wstring() + L"\" \"%1\"";
}

Result<void> register_url_scheme(std::string_view scheme, std::string_view product_name,
                                 const std::filesystem::path& program, RegistryScope scope) {
  const HKEY root = scope == RegistryScope::current_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  const std::wstring key = L"Software\\Classes\\" + wide(scheme);
  // A null name stands for the key's default value, so three of the entries set defaults.
  const std::pair<std::wstring, std::pair<const wchar_t*, std::wstring>> values[] = {
      {key, {nullptr, L"URL:" + wide(product_name) + L" link"}},
      {key, {L"URL Protocol", L""}},
      {key + L"\\DefaultIcon", {nullptr, L"\"" + program.wstring() + L"\",0"}},
      {key + L"\\shell\\open\\command", {nullptr, open_command(program)}},
  };
  for (const auto& [path, value] : values)
    if (auto written = set_value(root, path, value.first, value.second); !written) return written;
  return success();
}

} // namespace corvane::shell::windows
